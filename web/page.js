// page.js: the page around one running program: the terminal that carries
// its dialogue, the canvas that shows its window, and the controls.
//
// The program runs in a Web Worker (worker.js) and shares two things with
// the page: its wasm memory, where the page reads the surface's palette
// indices, and a control block with the ring of typed input (layout in
// console.js). The page also picks how many threads the program's walks
// split over; those are workers of the program's own worker. The terminal's line discipline (line.js) echoes and edits what
// is typed and hands the program finished lines; Ctrl-D sends what is typed
// so far or, on an empty line, ends the input; Ctrl-C stops the program, or
// copies the selected text when there is some. The End input and Stop
// buttons do the same for keyboards without Ctrl. Text that comes without a
// key press (input methods, pastes) is read by line.js's takeText; what is
// typed ahead goes to the program whole, however long, through a queue in
// front of the ring.
//
// A still page costs nothing: the surface is painted on animation frames
// only while the program may be drawing, and stops once it waits for input
// or has ended; the cursor does not blink. The layout puts the canvas at the
// largest whole scale that fits beside or above the terminal (scaled down
// below 1 where even that does not fit), and gives the terminal all the room
// that is left.

import {FitAddon} from './xterm/addon-fit.mjs';
import {Unicode11Addon} from './xterm/addon-unicode11.mjs';
import {Terminal} from './xterm/xterm.mjs';
import {LineDiscipline, takeText} from './line.js';

const HEAD = 0, TAIL = 1, ENDED = 2, SIGNAL = 3, READING = 4, MORE = 5, FRAMES = 6;
const CONTROL_INTS = 16;
const RING_BYTES = 1 << 16;
const WIDTH = 640, HEIGHT = 480;
// The terminal's least room: columns beside the canvas, rows below it, and
// columns in any case (the dialogue's lines are short).
const SIDE_COLUMNS = 30, BELOW_ROWS = 6, MIN_COLUMNS = 20;
const READER_KEY = 'chaos-screen-reader';
// How many threads the program's walks split over: ?threads=N in the
// address (1 to 64; 1 keeps every walk on the program's own thread), else
// the browser's cores up to 16, as the desktop programs choose
// (driver/walk_threads.h).
const MOST_THREADS = 64, DEFAULT_THREADS_CAP = 16;

// The 16 palette colours as 0xRRGGBB; the surface's low four bits pick one.
const PALETTE = [
  0x000000, 0x0000a8, 0x00a800, 0x00a8a8, 0xa80000, 0xa800a8, 0xa85400, 0xa8a8a8,
  0x545454, 0x5454fc, 0x54fc54, 0x54fcfc, 0xfc5454, 0xfc54fc, 0xfcfc54, 0xfcfcfc,
];
// The same for every byte value, as the canvas's little-endian RGBA words.
const COLOUR_WORD = new Uint32Array(256).map((_, i) => {
  const c = PALETTE[i & 15];
  return (0xff000000 | ((c & 0xff) << 16) | (c & 0xff00) | (c >> 16)) >>> 0;
});

const programSelect = document.getElementById('program');
const restartButton = document.getElementById('restart');
const saveButton = document.getElementById('save');
const endButton = document.getElementById('end-input');
const stopButton = document.getElementById('stop');
const readerToggle = document.getElementById('reader');
// Copies the dialogue; made here, beside Stop, as it needs the page's script.
const copyButton = Object.assign(document.createElement('button'), {id: 'copy', type: 'button',
                                                                      textContent: 'Copy transcript'});
stopButton.after(copyButton);
const stateLine = document.getElementById('state');
const titleLine = document.getElementById('title');
const canvas = document.getElementById('canvas');
const windowBox = document.getElementById('window');
const terminalBox = document.getElementById('terminal');
const main = document.querySelector('main');
const header = document.querySelector('header');
const context = canvas.getContext('2d', {alpha: false});
const image = context.createImageData(WIDTH, HEIGHT);
const imageWords = new Uint32Array(image.data.buffer);

// The screen reader mode is on unless the visitor turned it off here before.
function storedReaderMode() {
  try {
    return localStorage.getItem(READER_KEY) !== 'off';
  } catch {
    return true;
  }
}
readerToggle.checked = storedReaderMode();

const terminal = new Terminal({
  cols: 80,
  rows: 12,
  convertEol: false,
  cursorBlink: false,
  scrollback: 5000,
  fontFamily: 'monospace',
  fontSize: 14,
  screenReaderMode: readerToggle.checked,
  // terminal.unicode, for the character widths below, is still a proposed API.
  allowProposedApi: true,
});
const fitAddon = new FitAddon();
terminal.loadAddon(fitAddon);
terminal.open(terminalBox);
// Character widths of Unicode 11 (emoji two cells, as in desktop terminals);
// the line discipline asks the same table, so its echo and the terminal agree
// on every cell.
const widths = (() => {
  let provider = null;
  new Unicode11Addon().activate({unicode: {register: (p) => { provider = p; }}});
  terminal.unicode.register(provider);
  terminal.unicode.activeVersion = provider.version;
  return provider;
})();
// A soft keyboard labels its Enter key for what it does here.
terminal.textarea.setAttribute('enterkeyhint', 'send');
// Tab and Shift+Tab move the focus on, as everywhere on a page: the dialogue
// never needs a tab, and the terminal must not hold the keyboard.
terminal.attachCustomKeyEventHandler((event) => event.key !== 'Tab');

function walkThreads() {
  const asked = new URLSearchParams(location.search).get('threads');
  if (asked !== null && /^[0-9]+$/.test(asked) && Number(asked) >= 1 && Number(asked) <= MOST_THREADS) {
    return Number(asked);
  }
  return Math.max(1, Math.min(navigator.hardwareConcurrency || 1, DEFAULT_THREADS_CAP));
}

// Everything the page shows of the current run; the browser test reads it
// through window.chaos.
const run = {
  program: null,
  threads: 1,          // the threads its walks split over
  worker: null,
  control: null,
  ring: null,
  output: [],          // the program's output bytes, in chunks, as written
  pending: [],         // typed bytes that did not fit into the ring yet
  endPending: false,   // the end of input comes after them
  transcript: [],      // the dialogue as text: output, typed lines, notes
  decoder: null,       // the output's UTF-8, for the transcript
  hinted: false,       // typing after the end was told to press Run again
  status: null,        // exit status once it ended
  pixels: null,        // the surface, a view into the program's memory
  shown: null,         // the surface as last painted
  windowTitle: '',
};
const saved = {};   // pictures saved so far, per program
let painted = 0;    // pictures handed to the canvas since the page opened
let painting = false;  // an animation frame is asked for

const encoder = new TextEncoder();

const line = new LineDiscipline({
  write: (data) => terminal.write(data),
  line: (text) => {
    run.transcript.push(text + '\n');
    send(encoder.encode(text + '\n'));
  },
  partial: (text) => {
    run.transcript.push(text);
    send(encoder.encode(text));
  },
  end: endInput,
  interrupt: () => {
    run.transcript.push('^C\n');
    ended(`${run.program} stopped`);
  },
}, terminal.cols, (codePoint) => widths.wcwidth(codePoint));

function showTitle(text) {
  titleLine.textContent = text;
  document.title = text || 'chaos game';
  run.windowTitle = text;
}

function nameCanvas(text) {
  canvas.setAttribute('aria-label', text);
}

function note(text) {
  run.transcript.push(text + '\n');
  line.output(`\x1b[2m${text}\x1b[0m\r\n`);
}

// Queues typed bytes for the program, however many: they go into the ring as
// far as it has room, and the rest follows as the program takes them.
function send(bytes) {
  if (!run.control) return;
  run.pending.push(bytes);
  pump();
}

// Moves queued bytes into the ring and wakes the program. While bytes are
// left over, MORE asks the program's reads to say when they made room
// (a 'room' message), which brings the page back here.
function pump() {
  const control = run.control;
  if (!control) return;
  let head = Atomics.load(control, HEAD);
  let room = RING_BYTES - ((head - Atomics.load(control, TAIL)) | 0);
  while (run.pending.length && room > 0) {
    const bytes = run.pending[0];
    const n = Math.min(bytes.length, room);
    for (let i = 0; i < n; ++i) run.ring[(head + i) & (RING_BYTES - 1)] = bytes[i];
    head = (head + n) | 0;
    room -= n;
    if (n === bytes.length) run.pending.shift();
    else run.pending[0] = bytes.subarray(n);
  }
  // MORE before HEAD: a read that takes these bytes sees it.
  Atomics.store(control, MORE, run.pending.length ? 1 : 0);
  Atomics.store(control, HEAD, head);
  if (!run.pending.length && run.endPending) Atomics.store(control, ENDED, 1);
  Atomics.add(control, SIGNAL, 1);
  Atomics.notify(control, SIGNAL);
  wake();
}

function endInput() {
  if (!run.control) return;
  run.endPending = true;
  pump();
}

function stop() {
  if (run.worker) run.worker.terminate();
  run.worker = null;
  run.control = null;
}

function setRunning(running) {
  endButton.disabled = !running;
  stopButton.disabled = !running;
  restartButton.textContent = running ? 'Restart' : 'Run again';
}

function ended(text) {
  stop();
  wake();
  line.discard();
  stateLine.textContent = text;
  note(text);
  showTitle(run.program);
  setRunning(false);
}

function onMessage(event) {
  const message = event.data;
  switch (message.type) {
    case 'out':
    case 'err':
      run.output.push(message.bytes);
      run.transcript.push(run.decoder.decode(message.bytes, {stream: true}).replace(/\r\n/g, '\n'));
      line.output(message.bytes);
      wake();
      break;
    case 'room':
      pump();
      break;
    case 'show':
      run.pixels = new Uint8Array(message.memory, message.pixels, message.width * message.height);
      run.shown = new Uint8Array(message.width * message.height).fill(0xff);
      wake();
      saveButton.disabled = false;
      showTitle(message.title);
      nameCanvas(`${run.program}: the chaos game's picture`);
      break;
    case 'describe':
      nameCanvas(`${run.program}: ${message.text}`);
      break;
    case 'status':
      showTitle(message.text ? `${run.program}: ${message.text}` : run.program);
      break;
    case 'close':
      showTitle(run.program);
      break;
    case 'note':
      note(message.text);
      break;
    case 'exit':
      run.status = message.status;
      ended(`${run.program} ended: exit status ${message.status}`);
      break;
    case 'fail':
      ended(`${run.program} failed: ${message.message}`);
      break;
  }
}

function start(program) {
  stop();
  run.program = program;
  run.threads = walkThreads();
  run.output = [];
  run.pending = [];
  run.endPending = false;
  run.transcript = [];
  run.decoder = new TextDecoder();
  run.hinted = false;
  run.status = null;
  run.pixels = null;
  run.shown = null;
  const control = new SharedArrayBuffer(CONTROL_INTS * 4);
  const ring = new SharedArrayBuffer(RING_BYTES);
  run.control = new Int32Array(control);
  run.ring = new Uint8Array(ring);
  imageWords.fill(COLOUR_WORD[0]);
  context.putImageData(image, 0, 0);
  saveButton.disabled = true;
  showTitle(program);
  nameCanvas(`${program}: no picture yet`);
  terminal.reset();
  line.clear();
  stateLine.textContent = `${program} running`;
  setRunning(true);
  const worker = new Worker('worker.js');
  worker.onmessage = (event) => {
    if (run.worker === worker) onMessage(event);
  };
  worker.onerror = (event) => {
    if (run.worker === worker) ended(`${program} failed: ${event.message}`);
  };
  run.worker = worker;
  worker.postMessage({program, control, ring, threads: run.threads});
  terminal.focus();
}

terminal.onData(typed);
takeText(terminal.textarea, terminalBox, {
  text: (text) => {
    if (!running()) return;
    terminal.scrollToBottom();
    line.typeText(text);
  },
  compose: (text) => {
    if (running()) line.compose(text);
  },
  commit: (text) => {
    if (running()) line.commit(text);
  },
  keys: typed,
  key: terminalKey,
});

// Key data from the terminal: the line discipline's while the program runs.
function typed(data) {
  if (running()) line.input(data);
}

// Whether the program takes typing; after its end, typing gets a line that
// says what to do (once a run).
function running() {
  if (run.worker) return true;
  if (run.program && !run.hinted && !restartButton.disabled) {
    run.hinted = true;
    note(`${run.program} has ended: press Run again to start it anew`);
  }
  return false;
}

// The keys the page takes before the terminal widget: copying and pasting
// as terminals do (Ctrl-C copies only while text is selected, and stops the
// program otherwise), and Ctrl-Backspace and Ctrl-Delete, which erase a
// word. True when the key is taken here; a key left to the browser (copy,
// paste) then does what it does in any text field.
function terminalKey(event) {
  const ctrl = (event.ctrlKey || event.metaKey) && !event.altKey;
  const letter = event.code && event.code.startsWith('Key') ? event.code.slice(3) : (event.key || '').toUpperCase();
  if (ctrl && letter === 'C' && (event.shiftKey || terminal.hasSelection())) {
    // Where the page may not make a copy event of its own (WebKit without a
    // user's gesture), the browser's own copy of Ctrl-C still comes, and
    // the widget gives it its selection.
    if (copyText(terminal.getSelection())) event.preventDefault();
    return true;
  }
  if ((ctrl && letter === 'V') || (event.shiftKey && event.key === 'Insert')) return true;
  if (event.ctrlKey && !event.altKey && !event.metaKey && (event.key === 'Backspace' || event.key === 'Delete')) {
    event.preventDefault();
    typed(event.key === 'Backspace' ? '\x17' : '\x1bd');
    return true;
  }
  return false;
}

// Puts text on the clipboard, from a key press or a click: through a copy
// event of the page's own, which needs no permission, else the Clipboard API.
// True when the copy event came.
function copyText(text) {
  let done = false;
  const put = (event) => {
    event.clipboardData.setData('text/plain', text);
    event.preventDefault();
    done = true;
  };
  document.addEventListener('copy', put, true);
  try {
    document.execCommand('copy');
  } catch {
    // an engine without execCommand's copy: the Clipboard API below
  }
  document.removeEventListener('copy', put, true);
  if (!done && navigator.clipboard) navigator.clipboard.writeText(text).catch(() => {});
  return done;
}

// The whole dialogue of this run as text: what the program wrote, the
// lines typed, and the page's notes, with plain LF line ends.
function transcript() {
  return run.transcript.join('');
}

// Asks for animation frames until the picture is still again.
function wake() {
  if (painting) return;
  painting = true;
  requestAnimationFrame(paint);
}

// Paints the pixels that changed since the last paint, and hands the canvas
// a picture only when some did. The frames go on while the program may draw:
// they stop after the paint that follows its blocking for input with all
// typed bytes taken (it can draw nothing more until it is sent some), or its
// end. Whatever wakes it (a line sent, output, a new window) asks again.
function paint() {
  const control = run.control;
  const still = !control || (Atomics.load(control, READING) === 1 &&
                             Atomics.load(control, TAIL) === Atomics.load(control, HEAD));
  if (run.pixels) {
    const pixels = run.pixels, shown = run.shown;
    let changed = false;
    for (let i = 0; i < pixels.length; ++i) {
      const v = pixels[i];
      if (v !== shown[i]) {
        shown[i] = v;
        imageWords[i] = COLOUR_WORD[v];
        changed = true;
      }
    }
    if (changed) {
      context.putImageData(image, 0, 0);
      ++painted;
      if (control) Atomics.add(control, FRAMES, 1);
    }
  }
  if (still) {
    painting = false;
    return;
  }
  requestAnimationFrame(paint);
}

// Whole scale factor (or, below 1, the factor) at which the surface fits
// into `width` x `height` CSS pixels.
function fitScale(width, height) {
  const f = Math.min(width / WIDTH, height / HEIGHT);
  return f >= 1 ? Math.floor(f) : Math.max(0, f);
}

// The terminal's cell in CSS pixels, from its screen of cols x rows cells.
function cellSize() {
  const screen = terminalBox.querySelector('.xterm-screen');
  const box = screen ? screen.getBoundingClientRect() : null;
  if (!box || !box.width || !box.height) return {width: 8.5, height: 17};
  return {width: box.width / terminal.cols, height: box.height / terminal.rows};
}

// Lays the page out for the window it has: the page's height follows the
// visible part of the window (a soft keyboard that overlays the page makes it
// smaller), the canvas goes beside the terminal or above it, whichever gives
// it the larger scale (beside when equal), and the terminal fits its box.
function arrange() {
  const viewport = window.visualViewport;
  const height = viewport && Math.abs(viewport.scale - 1) < 0.01 ? viewport.height : window.innerHeight;
  document.body.style.height = `${Math.floor(height)}px`;
  const room = main.getBoundingClientRect();
  const boxStyle = getComputedStyle(terminalBox);
  const padX = parseFloat(boxStyle.paddingLeft) + parseFloat(boxStyle.paddingRight);
  const padY = parseFloat(boxStyle.paddingTop) + parseFloat(boxStyle.paddingBottom);
  const windowStyle = getComputedStyle(windowBox);
  const windowPadX = parseFloat(windowStyle.paddingLeft) + parseFloat(windowStyle.paddingRight);
  const titleHeight = titleLine.getBoundingClientRect().height;
  const cell = cellSize();
  const scrollbar = 14;  // what the fit addon keeps free for the scroll bar
  const sideWidth = SIDE_COLUMNS * cell.width + scrollbar + padX;
  const belowHeight = BELOW_ROWS * cell.height + padY;
  const beside = fitScale(room.width - sideWidth - windowPadX, room.height - titleHeight);
  const above = fitScale(room.width - windowPadX, room.height - titleHeight - belowHeight);
  const side = beside >= above && beside > 0;
  const scale = side ? beside : above;
  const width = Math.floor(WIDTH * scale), heightPx = Math.floor((width * HEIGHT) / WIDTH);
  main.classList.toggle('side', side);
  canvas.style.width = `${width}px`;
  canvas.style.height = `${heightPx}px`;
  canvas.dataset.scale = String(scale);
  fitAddon.fit();
  if (terminal.cols < MIN_COLUMNS) terminal.resize(MIN_COLUMNS, terminal.rows);
  line.resize(terminal.cols, terminal.rows);
}
window.addEventListener('resize', arrange);
if (window.visualViewport) window.visualViewport.addEventListener('resize', arrange);
new ResizeObserver(arrange).observe(header);
// The terminal's cells take their size from its font, once that is loaded.
document.fonts.ready.then(arrange);

function save() {
  if (!run.shown) return;
  const program = run.program;
  saved[program] = (saved[program] || 0) + 1;
  const name = `${program}-${String(saved[program]).padStart(3, '0')}.png`;
  const copy = document.createElement('canvas');
  copy.width = WIDTH;
  copy.height = HEIGHT;
  const out = copy.getContext('2d', {alpha: false});
  const picture = out.createImageData(WIDTH, HEIGHT);
  const words = new Uint32Array(picture.data.buffer);
  const pixels = run.pixels;
  for (let i = 0; i < pixels.length; ++i) words[i] = COLOUR_WORD[pixels[i]];
  out.putImageData(picture, 0, 0);
  copy.toBlob((blob) => {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }, 'image/png');
}

// Every control gives the keyboard back to the terminal once it has done its
// work, so that the next answer goes to the program.
function thenTerminal(action) {
  return (event) => {
    action(event);
    terminal.focus();
  };
}

saveButton.addEventListener('click', thenTerminal(save));
canvas.addEventListener('keydown', (event) => {
  if ((event.key === 's' || event.key === 'S') && !event.ctrlKey && !event.altKey && !event.metaKey) {
    event.preventDefault();
    save();
    terminal.focus();
  }
});
restartButton.addEventListener('click', () => start(programSelect.value));
programSelect.addEventListener('change', () => start(programSelect.value));
endButton.addEventListener('click', thenTerminal(() => line.input('\x04')));
copyButton.addEventListener('click', thenTerminal(() => copyText(transcript())));
stopButton.addEventListener('click', thenTerminal(() => {
  if (run.worker) line.input('\x03');
}));
readerToggle.addEventListener('change', thenTerminal(() => {
  terminal.options.screenReaderMode = readerToggle.checked;
  try {
    localStorage.setItem(READER_KEY, readerToggle.checked ? 'on' : 'off');
  } catch {
    // A browser that keeps nothing still switches for this visit.
  }
}));
// A click anywhere but on a control (the canvas, the title, an empty spot)
// puts the keyboard in the terminal.
document.addEventListener('click', (event) => {
  if (!event.target.closest('button, select, input, label, a, textarea')) terminal.focus();
});

window.chaos = {
  output: () => run.output.map((bytes) => String.fromCharCode(...bytes)).join(''),
  status: () => run.status,
  running: () => run.worker !== null,
  title: () => run.windowTitle,
  threads: () => run.threads,
  // The program's whole memory (a SharedArrayBuffer) once its window is
  // open, else null: it stays the same once no thread of the program runs.
  memory: () => (run.pixels ? run.pixels.buffer : null),
  frames: () => painted,
  painting: () => painting,
  columns: () => terminal.cols,
  line: () => line.text,
  transcript,
  // The terminal's lines once it has taken in everything written to it.
  screen: () =>
    new Promise((done) =>
      terminal.write('', () => {
        const buffer = terminal.buffer.active;
        const lines = [];
        for (let y = 0; y < buffer.length; ++y) lines.push(buffer.getLine(y).translateToString(true));
        while (lines.length && lines[lines.length - 1] === '') lines.pop();
        done(lines);
      })),
  // The same as whole lines: rows the terminal wrapped joined again, blanks
  // kept but at a line's end.
  lines: () =>
    new Promise((done) =>
      terminal.write('', () => {
        const buffer = terminal.buffer.active;
        const lines = [];
        for (let y = 0; y < buffer.length; ++y) {
          const row = buffer.getLine(y);
          const next = buffer.getLine(y + 1);
          const text = row.translateToString(!(next && next.isWrapped));
          if (row.isWrapped && lines.length) lines[lines.length - 1] += text;
          else lines.push(text);
        }
        while (lines.length && lines[lines.length - 1] === '') lines.pop();
        done(lines);
      })),
  // Selects text on the terminal as a drag of the mouse does.
  select: (column, row, length) => terminal.select(column, row, length),
  // Where the terminal's cursor is, in the page's CSS pixels, once the
  // terminal has taken in everything written to it.
  cursor: () =>
    new Promise((done) =>
      terminal.write('', () => {
        const buffer = terminal.buffer.active;
        const screen = terminalBox.querySelector('.xterm-screen').getBoundingClientRect();
        const cell = cellSize();
        const top = screen.top + (buffer.cursorY + buffer.baseY - buffer.viewportY) * cell.height;
        const left = screen.left + buffer.cursorX * cell.width;
        done({left, top, right: left + cell.width, bottom: top + cell.height,
              row: buffer.getLine(buffer.cursorY + buffer.baseY).translateToString(true)});
      })),
};

arrange();
window.chaosIsolated.then((isolated) => {
  if (!isolated || typeof SharedArrayBuffer === 'undefined') {
    stateLine.textContent = 'This browser cannot run the programs here';
    terminal.write(
      'This page cannot run its programs in this browser: they need shared\r\n' +
      'memory between the page and the program, which this browser does not\r\n' +
      'offer here.\r\n\r\n' +
      'Please open the page in a current Firefox, Chrome, Edge or Safari\r\n' +
      '(on a computer, a phone or a tablet). In a private window, try a\r\n' +
      'normal one.\r\n');
    setRunning(false);
    restartButton.disabled = true;
    programSelect.disabled = true;
    window.chaos.unsupported = true;
    return;
  }
  const wanted = new URLSearchParams(location.search).get('program');
  if (wanted && [...programSelect.options].some((o) => o.value === wanted)) {
    programSelect.value = wanted;
  }
  start(programSelect.value);
});
