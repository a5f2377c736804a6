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
// that is left; above the terminal the canvas keeps half of the width, and
// the page scrolls where that leaves too little.
//
// The address names the running program and its thread count; a run that
// cannot start says which file failed and why; what the program writes is
// announced from the page's own live region (lang="it") as it arrives.

import {FitAddon} from './xterm/addon-fit.mjs';
import {Unicode11Addon} from './xterm/addon-unicode11.mjs';
import {Terminal} from './xterm/xterm.mjs';
import {LineDiscipline, takeText} from './line.js';
import {askedAnswers, linkAddress, linkAnswers} from './link.js';
import {ChaosConstants} from './constants.mjs';

// The control block's slots (web/console.js says what each holds), the
// ring's size, the surface's, the thread caps and the palette: made at build
// time from cmake/shared_constants.cmake, as the programs' are.
const {HEAD, TAIL, ENDED, READING, SIGNAL, MORE, FRAMES, WRITTEN, PACE_HEAD, PACE_TAIL, IDLE} =
  ChaosConstants.control;
const PACE_AT = ChaosConstants.paceQueueAt,
  PACE_QUEUE = ChaosConstants.paceQueue,
  PACE_KEYS = ChaosConstants.paceKeys,
  PACE_RATES = ChaosConstants.paceRates;
const CONTROL_INTS = ChaosConstants.controlInts;
const RING_BYTES = ChaosConstants.ringBytes;
const WIDTH = ChaosConstants.surfaceWidth,
  HEIGHT = ChaosConstants.surfaceHeight;
// The terminal's least room: columns beside the canvas, rows below it, and
// columns in any case (the dialogue's lines are short).
const SIDE_COLUMNS = 30,
  BELOW_ROWS = 6,
  MIN_COLUMNS = 20;
const READER_KEY = 'chaos-screen-reader';
// How many threads the program's walks split over: ?threads=N in the
// address (1 to 64; 1 keeps every walk on the program's own thread), else
// the browser's cores up to 16, as the desktop programs choose
// (walk/walk_threads.h).
const MOST_THREADS = ChaosConstants.mostWalkThreads,
  DEFAULT_THREADS_CAP = ChaosConstants.defaultWalkThreadsCap;

// The 16 palette colours as 0xRRGGBB; the surface's low four bits pick one.
const PALETTE = ChaosConstants.palette;
// The same for every byte value, as the canvas's little-endian RGBA words.
const COLOUR_WORD = new Uint32Array(256).map((_, i) => {
  const c = PALETTE[i & 15];
  return (0xff000000 | ((c & 0xff) << 16) | (c & 0xff00) | (c >> 16)) >>> 0;
});

const programSelect = document.getElementById('program');
const restartButton = document.getElementById('restart');
const saveButton = document.getElementById('save');
const saveScale = document.getElementById('save-scale');
const paceSlider = document.getElementById('pace');
const paceShown = document.getElementById('pace-shown');
const pauseButton = document.getElementById('pause');
const stepButton = document.getElementById('step');
const paceGroup = document.getElementById('pace-group');
const windowBar = document.getElementById('window-bar');
const tools = document.getElementById('tools');
const endButton = document.getElementById('end-input');
const stopButton = document.getElementById('stop');
const readerToggle = document.getElementById('reader');
// Copies the dialogue; made here, beside Stop, as it needs the page's script.
const copyButton = Object.assign(document.createElement('button'), {
  id: 'copy',
  type: 'button',
  textContent: 'Copy transcript',
});
stopButton.after(copyButton);
// Copies a link that runs the program and types this run's answers again.
const linkButton = Object.assign(document.createElement('button'), {
  id: 'copy-link',
  type: 'button',
  textContent: 'Copy link',
});
copyButton.after(linkButton);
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
  new Unicode11Addon().activate({
    unicode: {
      register: (p) => {
        provider = p;
      },
    },
  });
  terminal.unicode.register(provider);
  terminal.unicode.activeVersion = provider.version;
  return provider;
})();
// A soft keyboard labels its Enter key for what it does here.
terminal.textarea.setAttribute('enterkeyhint', 'send');
// Tab and Shift+Tab move the focus on, as everywhere on a page: the dialogue
// never needs a tab, and the terminal must not hold the keyboard.
terminal.attachCustomKeyEventHandler((event) => event.key !== 'Tab');

// The thread count, and what the page says about the address's ?threads=
// when it could not be taken as it is: a number out of range is brought
// into it, anything else gives the default.
function walkThreads() {
  const fallback = Math.max(1, Math.min(navigator.hardwareConcurrency || 1, DEFAULT_THREADS_CAP));
  const asked = new URLSearchParams(location.search).get('threads');
  if (asked === null) return {threads: fallback, notice: ''};
  const shown = asked.length > 20 ? asked.slice(0, 20) + '…' : asked;
  const n = Number(asked.trim());
  if (asked.trim() === '' || !Number.isFinite(n)) {
    return {
      threads: fallback,
      notice:
        `?threads=${shown} is not a number: the walks run on ${fallback} threads, ` +
        `this device's cores up to ${DEFAULT_THREADS_CAP}.`,
    };
  }
  const threads = Math.min(MOST_THREADS, Math.max(1, Math.trunc(n)));
  if (threads === n) return {threads, notice: ''};
  const why =
    n < 1
      ? 'is less than 1'
      : n > MOST_THREADS
        ? `is more than ${MOST_THREADS}`
        : 'is not a whole number';
  return {
    threads,
    notice: `?threads=${shown} ${why}: the walks run on ${threads} thread${threads === 1 ? '' : 's'}.`,
  };
}

// Each program is built twice (cmake/chaos_walk.cmake): PROGRAM, plain
// WebAssembly, and PROGRAM_simd128, whose walks use WebAssembly's 128-bit
// SIMD. An engine without SIMD refuses the second module whole, so the page
// asks first whether the engine validates a module with the newest SIMD
// instruction the walks use (i64x2.extmul_low_i32x4_u, on two i32x4.splat),
// and loads the SIMD module only where it does.
const SIMD_PROBE = new Uint8Array(
  [
    [0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00], // the header
    [0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b], // one type: () -> v128
    [0x03, 0x02, 0x01, 0x00], // one function of it
    [0x0a, 0x0f, 0x01, 0x0d, 0x00], // its code, without locals:
    [0x41, 0x00, 0xfd, 0x11, 0x41, 0x00, 0xfd, 0x11], // two i32x4.splat of 0
    [0xfd, 0xde, 0x01, 0x0b], // i64x2.extmul_low_i32x4_u, end
  ].flat(),
);

function withSimd() {
  try {
    return WebAssembly.validate(SIMD_PROBE);
  } catch {
    return false;
  }
}

// The module that runs `program` in this engine.
function programModule(program) {
  return withSimd() ? `${program}_simd128` : program;
}

// Everything the page shows of the current run; the browser test reads it
// through window.chaos.
const run = {
  program: null,
  module: null, // the program's module: PROGRAM or PROGRAM_simd128
  threads: 1, // the threads its walks split over
  worker: null,
  control: null,
  ring: null,
  output: [], // the program's output bytes, in chunks, as written
  pending: [], // typed bytes that did not fit into the ring yet
  endPending: false, // the end of input comes after them
  transcript: [], // the dialogue as text: output, typed lines, notes
  sent: [], // the lines sent to the program, as typed
  replay: [], // a link's answers still to be typed, the next one first
  received: 0, // output bytes the page has taken in
  level: 0, // the pace's level as the page set it: 0 full speed, 1..9 slower
  marker: null, // {x, y, cornerX, cornerY} drawn over the canvas, or null
  markerMoved: false, // the canvas shows another marker, or none
  decoder: null, // the output's UTF-8, for the transcript
  hinted: false, // typing after the end was told to press Run again
  status: null, // exit status once it ended
  pixels: null, // the surface, a view into the program's memory
  shown: null, // the surface as last painted
  windowTitle: '',
};
const saved = {}; // pictures saved so far, per program
let painted = 0; // pictures handed to the canvas since the page opened
let painting = false; // an animation frame is asked for

const encoder = new TextEncoder();

const line = new LineDiscipline(
  {
    write: (data) => terminal.write(data),
    line: (text) => {
      run.sent.push(text);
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
  },
  terminal.cols,
  (codePoint) => widths.wcwidth(codePoint),
);

function showTitle(text) {
  document.title = text || 'chaos game';
  run.windowTitle = text;
  fitTitle();
}

// The title line in full where it fits; during a walk, shortened to the
// program and its percentage, or the percentage alone, on a narrow window,
// so that the figure is never cut.
function fitTitle() {
  const text = run.windowTitle;
  // "... jumps (50 %)" at full speed, "... jumps, 10 jumps/s, paused" at
  // a pace: the short forms keep the percentage, or the pace.
  const short =
    / \((\d+ %)\)$/.exec(text) || / jumps, ((?:[\d ]+ jumps\/s)?(?:, )?(?:paused)?)$/.exec(text);
  const forms = short ? [text, `${run.program}: ${short[1]}`, short[1]] : [text];
  for (const form of forms) {
    titleLine.textContent = form;
    if (titleLine.scrollWidth <= titleLine.clientWidth) break;
  }
  titleLine.title = text;
}

function nameCanvas(text) {
  canvas.setAttribute('aria-label', text);
}

function note(text) {
  run.transcript.push(text + '\n');
  line.output(`\x1b[2m${text}\x1b[0m\r\n`);
}

// What the program writes is announced to screen readers from the page's
// own live region (lang="it", the dialogue's language), line by line as it
// comes: xterm.js's own region gathers its text for a second before it
// speaks, and would say the page's notes again after the status line. The
// page's own words (the end of a run) are said by the status line alone.
const said = document.getElementById('said');
const outputDecoder = new TextDecoder();
const MOST_SAID = 20;
function announce(bytes) {
  const text = outputDecoder
    .decode(bytes, {stream: true})
    .replace(/\x1b\[[0-9;]*[A-Za-z]/g, '')
    .replace(/[\x00-\x09\x0b-\x1f\x7f]/g, '');
  for (const part of text.split('\n')) {
    if (!part.trim()) continue;
    const row = document.createElement('div');
    row.textContent = part;
    said.append(row);
  }
  while (said.childElementCount > MOST_SAID) said.firstElementChild.remove();
}

function quietTerminalRegion() {
  for (const region of terminalBox.querySelectorAll('.live-region')) {
    region.setAttribute('aria-live', 'off');
    region.setAttribute('aria-hidden', 'true');
  }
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
  pickerChanged();
}

function ended(text) {
  stop();
  run.replay = [];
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
      run.received += message.bytes.length;
      run.output.push(message.bytes);
      announce(message.bytes);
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
      run.marker = null;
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
      pacedTitle(message.text || '');
      break;
    case 'marker':
      run.marker = {x: message.x, y: message.y, cornerX: message.cornerX, cornerY: message.cornerY};
      run.markerMoved = true;
      wake();
      break;
    case 'unmark':
      run.marker = null;
      run.markerMoved = true;
      wake();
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
      failed(run.worker, message.message);
      break;
  }
}

// The files a run of the module `module` loads, besides the page's own.
function programFiles(module) {
  return ['worker.js', `${module}.js`, `${module}.wasm`, `${module}.worker.js`];
}

// Why a program's files could not be loaded, in words, or '' when all of
// them can be: asked of the server (through the service worker, which
// answers offline from its copies and marks a file it has none of).
async function missingFile(module) {
  for (const file of programFiles(module)) {
    try {
      const response = await fetch(file, {method: 'HEAD', cache: 'no-store'});
      if (response.headers.get('X-Chaos-Offline')) {
        return `${file} could not be loaded: this device is offline and the file is not saved on it`;
      }
      if (!response.ok) {
        return `${file} could not be loaded: the server answered ${response.status} ${response.statusText}`.trim();
      }
    } catch {
      return `${file} could not be loaded: the server cannot be reached`;
    }
  }
  return '';
}

// Ends the run of `worker` with what failed, in words: a file that could
// not be loaded, else what the program's worker said.
async function failed(worker, message) {
  const program = run.program;
  const missing = await missingFile(run.module);
  if (run.worker !== worker) return;
  const said =
    message && message !== 'undefined' ? String(message) : 'its worker stopped without saying why';
  ended(`${program} failed: ${missing || said}`);
}

// The address says which program runs, on how many threads, so that a
// reload or a shared link brings back the same.
function showInAddress(program, threads) {
  const params = new URLSearchParams(location.search);
  params.set('program', program);
  params.set('threads', String(threads));
  // A link's answers are typed once: the address then names the run alone.
  params.delete('answers');
  try {
    history.replaceState(null, '', `${location.pathname}?${params}`);
  } catch {
    // An address that cannot change (a file opened from disk) changes nothing.
  }
}

// The tab's icon is the running program's.
function showIcon(program) {
  const icon = document.getElementById('favicon');
  if (icon) icon.href = `icons/${program}-32.png`;
}

// Starts `program` afresh; `answers` (a link's) are typed into its
// terminal one by one, each once the program waits for it; `refused` is the
// line that says why a link's answers were not typed.
function start(program, {answers = [], refused = ''} = {}) {
  stop();
  run.program = program;
  run.module = programModule(program);
  const {threads, notice} = walkThreads();
  run.threads = threads;
  const noticeLine = document.getElementById('notice');
  noticeLine.textContent = [notice, refused].filter(Boolean).join(' ');
  noticeLine.hidden = !noticeLine.textContent;
  programSelect.value = program;
  showInAddress(program, threads);
  showIcon(program);
  pickerChanged();
  run.output = [];
  run.pending = [];
  run.endPending = false;
  run.transcript = [];
  run.sent = [];
  run.replay = [...answers];
  run.received = 0;
  run.marker = null;
  showPace(0, false);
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
    event.preventDefault();
    if (run.worker === worker) failed(worker, event.message);
  };
  run.worker = worker;
  // ?saturation=off makes long walks make every jump, as CHAOS_SATURATION
  // does on the desktop: for tests that need a walk still running.
  const saturation = new URLSearchParams(location.search).get('saturation') === 'off' ? 'off' : '';
  worker.postMessage({
    program,
    module: run.module,
    control,
    ring,
    threads: run.threads,
    saturation,
  });
  terminal.focus();
}

terminal.onData(typed);
takeText(terminal.textarea, terminalBox, {
  text: (text) => {
    if (!running()) return;
    takeOver();
    terminal.scrollToBottom();
    line.typeText(text);
  },
  compose: (text) => {
    if (!running()) return;
    takeOver();
    line.compose(text);
  },
  commit: (text) => {
    if (!running()) return;
    takeOver();
    line.commit(text);
  },
  keys: typed,
  key: terminalKey,
});

// Key data from the terminal: the line discipline's while the program runs.
function typed(data) {
  if (!running()) return;
  takeOver();
  line.input(data);
}

// A visitor who types while a link's answers are being typed takes the
// dialogue over: the answers left are not typed.
function takeOver() {
  if (!run.replay.length) return;
  run.replay = [];
  note("The link's other answers were not typed: you typed first.");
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
  const letter =
    event.code && event.code.startsWith('Key')
      ? event.code.slice(3)
      : (event.key || '').toUpperCase();
  const copyKey = ctrl && letter === 'C';
  const selected = copyKey && terminal.hasSelection();
  if (copyKey && (event.shiftKey || selected)) {
    // Ctrl-Shift-C with nothing selected copies nothing, as in a terminal:
    // the clipboard keeps what it held. Where the page may not make a copy
    // event of its own (WebKit without a user's gesture), the browser's own
    // copy of Ctrl-C still comes, and the widget gives it its selection.
    if (!selected || copyText(terminal.getSelection())) event.preventDefault();
    return true;
  }
  if ((ctrl && letter === 'V') || (event.shiftKey && event.key === 'Insert')) return true;
  if (
    event.ctrlKey &&
    !event.altKey &&
    !event.metaKey &&
    (event.key === 'Backspace' || event.key === 'Delete')
  ) {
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

// Copies the link to this run: its program and the answers typed so far,
// as the program read them (link.js); the status line says what it holds.
function copyLink() {
  if (!run.program) return;
  const {answers, left} = linkAnswers(run.sent);
  const address = linkAddress(`${location.origin}${location.pathname}`, run.program, answers);
  copyText(address);
  run.link = address;
  const count = `${answers.length} answer${answers.length === 1 ? '' : 's'}`;
  stateLine.textContent = `Link copied: ${run.program}, ${count}${left ? ` (${left})` : ''}`;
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
  // Waiting for input with every typed byte taken, or paused with every
  // pace command taken: the program draws nothing until it is sent more.
  const waiting =
    control &&
    Atomics.load(control, READING) === 1 &&
    Atomics.load(control, TAIL) === Atomics.load(control, HEAD);
  const idle =
    control &&
    Atomics.load(control, IDLE) === 1 &&
    Atomics.load(control, PACE_TAIL) === Atomics.load(control, PACE_HEAD);
  const still = !control || waiting || idle;
  if (run.pixels) {
    const pixels = run.pixels,
      shown = run.shown;
    let changed = false;
    for (let i = 0; i < pixels.length; ++i) {
      const v = pixels[i];
      if (v !== shown[i]) {
        shown[i] = v;
        imageWords[i] = COLOUR_WORD[v];
        changed = true;
      }
    }
    if (changed || run.markerMoved) {
      context.putImageData(image, 0, 0);
      if (run.marker) drawMarker(run.marker);
      run.markerMoved = false;
      ++painted;
      if (control) Atomics.add(control, FRAMES, 1);
    }
  }
  if (still && !(waiting && run.replay.length && typeReplayed())) {
    painting = false;
    return;
  }
  requestAnimationFrame(paint);
}

// Types the next of a link's answers when the program waits for it: blocked
// for input with every typed byte taken, and all it wrote before shown, so
// that the answer's echo comes after its prompt as when a person types it.
// True when the frames must go on: an answer was typed (the program has
// work again) or answers are left.
function typeReplayed() {
  if (!run.control) {
    run.replay = [];
    return false;
  }
  if (run.received >>> 0 !== Atomics.load(run.control, WRITTEN) >>> 0) return true;
  line.typeText(run.replay.shift() + '\n');
  return true;
}

// The marker of a slow walk over the canvas, as the desktop window draws
// it: a line one surface pixel wide from the point to the corner its jump
// went towards and a ring around the point, whose own pixel keeps the
// surface's colour; clipped to the canvas. Never in the surface.
function drawMarker({x, y, cornerX, cornerY}) {
  const c = PALETTE[ChaosConstants.markerColour];
  context.fillStyle = `rgb(${c >> 16}, ${(c >> 8) & 0xff}, ${c & 0xff})`;
  // Bresenham's line, pixel by pixel, so that it is as crisp as the picture.
  const dx = Math.abs(cornerX - x),
    dy = -Math.abs(cornerY - y);
  const sx = x < cornerX ? 1 : -1,
    sy = y < cornerY ? 1 : -1;
  let px = x,
    py = y,
    error = dx + dy;
  for (;;) {
    context.fillRect(px, py, 1, 1);
    if (px === cornerX && py === cornerY) break;
    const e2 = 2 * error;
    if (e2 >= dy) {
      error += dy;
      px += sx;
    }
    if (e2 <= dx) {
      error += dx;
      py += sy;
    }
  }
  context.fillRect(x - 2, y - 2, 5, 1);
  context.fillRect(x - 2, y + 2, 5, 1);
  context.fillRect(x - 2, y - 1, 1, 3);
  context.fillRect(x + 2, y - 1, 1, 3);
  if (x >= 0 && x < WIDTH && y >= 0 && y < HEIGHT) {
    context.putImageData(image, 0, 0, x, y, 1, 1);
  }
}

// Queues a pace command for the program (graph/window_web.cpp takes them):
// `key` a name of PACE_KEYS, `level` for Level. A full queue drops it, as
// the desktop window's does. The page's own idea of the level follows, as
// the walk's does (walk/pace.h).
function postPace(key, level = 0) {
  const control = run.control;
  if (!control) return;
  const head = Atomics.load(control, PACE_HEAD);
  if (((head - Atomics.load(control, PACE_TAIL)) | 0) >= PACE_QUEUE) return;
  Atomics.store(control, PACE_AT + (head & (PACE_QUEUE - 1)), PACE_KEYS[key] * 16 + level);
  Atomics.store(control, PACE_HEAD, (head + 1) | 0);
  Atomics.add(control, SIGNAL, 1);
  Atomics.notify(control, SIGNAL);
  const levels = PACE_RATES.length;
  if (key === 'Level') run.level = level;
  else if (key === 'Slower') run.level = run.level === 0 ? levels - 1 : Math.max(1, run.level - 1);
  else if (key === 'Faster' && run.level > 0)
    run.level = run.level + 1 < levels ? run.level + 1 : 0;
  showPace(run.level, pauseButton.getAttribute('aria-pressed') === 'true');
  wake();
}

// The pace control as `level` and `paused` say: the slider runs from the
// slowest level (1) to full speed (its last place, level 0).
function showPace(level, paused) {
  run.level = level;
  const rate = PACE_RATES[level];
  const words = rate
    ? `${rate.toLocaleString('en').replace(/,/g, ' ')} jumps/s`
    : 'as fast as it can';
  paceSlider.value = String(level === 0 ? PACE_RATES.length : level);
  paceSlider.setAttribute('aria-valuetext', words);
  paceShown.textContent = rate ? `${words.replace(' jumps', '')}` : 'full';
  pauseButton.setAttribute('aria-pressed', String(paused));
  pauseButton.textContent = paused ? 'Resume' : 'Pause';
}

// The program's title says what its walk does: "…, 10 jumps/s" at a pace,
// ", paused" when paused (driver/progress.h); the control follows it.
function pacedTitle(text) {
  const rate = / (\d[\d ]*) jumps\/s(, paused)?$/.exec(text);
  const paused = /, paused$/.test(text);
  let level = run.level;
  if (rate) level = Math.max(0, PACE_RATES.indexOf(Number(rate[1].replace(/ /g, ''))));
  else if (paused) level = 0;
  showPace(level, paused);
}

// The pace keys on the canvas, as in the desktop window: 1 to 9 a pace, 0
// full speed, - and + one slower and faster, Space pause and resume, "." or
// Right one jump while paused. True when `event` is one of them.
function paceKey(event) {
  if (event.ctrlKey || event.altKey || event.metaKey) return false;
  const key = event.key;
  if (/^[0-9]$/.test(key)) postPace('Level', Number(key));
  else if (key === '-' || key === '_') postPace('Slower');
  else if (key === '+' || key === '=') postPace('Faster');
  else if (key === ' ' || key === 'Spacebar') postPace('Pause');
  else if (key === '.' || key === 'ArrowRight') postPace('Step');
  else return false;
  return true;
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
  const height =
    viewport && Math.abs(viewport.scale - 1) < 0.01 ? viewport.height : window.innerHeight;
  const headerHeight = header.getBoundingClientRect().height;
  const room = {
    width: main.getBoundingClientRect().width,
    height: Math.max(0, height - headerHeight),
  };
  const boxStyle = getComputedStyle(terminalBox);
  const padX = parseFloat(boxStyle.paddingLeft) + parseFloat(boxStyle.paddingRight);
  const padY = parseFloat(boxStyle.paddingTop) + parseFloat(boxStyle.paddingBottom);
  const windowStyle = getComputedStyle(windowBox);
  const windowPadX = parseFloat(windowStyle.paddingLeft) + parseFloat(windowStyle.paddingRight);
  // A short window folds the pace control behind Controls with the others.
  const paceHome = matchMedia('(max-height: 480px)').matches ? tools : windowBar;
  if (paceGroup.parentElement !== paceHome) paceHome.append(paceGroup);
  const titleHeight = windowBar.getBoundingClientRect().height;
  const cell = cellSize();
  const scrollbar = 14; // what the fit addon keeps free for the scroll bar
  const sideWidth = SIDE_COLUMNS * cell.width + scrollbar + padX;
  const belowHeight = BELOW_ROWS * cell.height + padY;
  // Above the terminal, the picture keeps at least half of the width (a
  // phone with its keyboard open, a page zoomed in): where that leaves the
  // terminal too little room, the page grows and scrolls.
  const least = Math.min(1, (room.width - windowPadX) / 2 / WIDTH);
  const layoutFor = (roomHeight) => {
    const beside = fitScale(room.width - sideWidth - windowPadX, roomHeight - titleHeight);
    const above = fitScale(room.width - windowPadX, roomHeight - titleHeight - belowHeight);
    const side = beside >= above && beside > 0;
    return {side, scale: side ? beside : Math.max(above, least)};
  };
  const {side, scale} = layoutFor(room.height);
  // The words about the programs go where they cost the picture nothing.
  if (!helpShape.chosen && getComputedStyle(aboutButton).display !== 'none') {
    if (!help.hidden) {
      helpShape.height = help.getBoundingClientRect().height + 4;
      if (layoutFor(room.height + helpShape.height).scale > scale) {
        showHelp(false);
        return; // the header's resize arranges the page again
      }
    } else if (layoutFor(room.height - (helpShape.height || 80)).scale >= scale) {
      showHelp(true);
      return;
    }
  }
  const width = Math.floor(WIDTH * scale),
    heightPx = Math.floor((width * HEIGHT) / WIDTH);
  const needed = side ? 0 : titleHeight + heightPx + belowHeight;
  main.style.height = `${Math.floor(Math.max(room.height, needed))}px`;
  main.classList.toggle('side', side);
  // Beside the terminal, the window is as wide as its picture: a long title
  // line is shortened, not given the terminal's room.
  windowBox.style.width = side ? `${width + windowPadX}px` : '';
  canvas.style.width = `${width}px`;
  canvas.style.height = `${heightPx}px`;
  canvas.dataset.scale = String(scale);
  fitAddon.fit();
  if (terminal.cols < MIN_COLUMNS) terminal.resize(MIN_COLUMNS, terminal.rows);
  line.resize(terminal.cols, terminal.rows);
  fitTitle();
}
window.addEventListener('resize', arrange);
if (window.visualViewport) window.visualViewport.addEventListener('resize', arrange);
new ResizeObserver(arrange).observe(header);
// The terminal's cells take their size from its font, once that is loaded.
document.fonts.ready.then(arrange);

// The number of the next picture saved: kept in this browser across
// visits, so that a reload does not start again at 001 (a browser names a
// second file of the same name "chaos_points-001 (1).png").
function nextSaveNumber(program) {
  const key = `chaos-saved-${program}`;
  let last = saved[program] || 0;
  try {
    last = Math.max(last, Number(localStorage.getItem(key)) || 0);
  } catch {
    // A browser that keeps nothing numbers this visit's pictures alone.
  }
  saved[program] = last + 1;
  try {
    localStorage.setItem(key, String(saved[program]));
  } catch {
    // as above
  }
  return saved[program];
}

// Saves the surface at the size picked beside the button (1, 2 or 4 times
// 640 x 480, each surface pixel a square of that many pixels a side, in the
// palette's colours), under the next number: the surface alone, never
// anything drawn over the canvas.
function save() {
  if (!run.shown) return;
  const program = run.program;
  const name = `${program}-${String(nextSaveNumber(program)).padStart(3, '0')}.png`;
  const scale = Number(saveScale.value) || 1;
  const copy = document.createElement('canvas');
  copy.width = WIDTH * scale;
  copy.height = HEIGHT * scale;
  const out = copy.getContext('2d', {alpha: false});
  const picture = out.createImageData(copy.width, copy.height);
  const words = new Uint32Array(picture.data.buffer);
  const pixels = run.pixels;
  for (let y = 0, at = 0; y < HEIGHT; ++y) {
    const row = words.subarray(y * scale * copy.width, (y * scale + 1) * copy.width);
    for (let x = 0; x < WIDTH; ++x, ++at)
      row.fill(COLOUR_WORD[pixels[at]], x * scale, (x + 1) * scale);
    for (let k = 1; k < scale; ++k)
      words.copyWithin(
        (y * scale + k) * copy.width,
        y * scale * copy.width,
        (y * scale + 1) * copy.width,
      );
  }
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
  // The pace keys keep the keyboard on the canvas, for the next one.
  if (paceKey(event)) {
    event.preventDefault();
    return;
  }
  if (
    (event.key === 's' || event.key === 'S') &&
    !event.ctrlKey &&
    !event.altKey &&
    !event.metaKey
  ) {
    event.preventDefault();
    save();
    terminal.focus();
  }
});
restartButton.addEventListener('click', () => start(programSelect.value));
// The pace control keeps the keyboard too: Step and Pause are pressed again
// and again, and the slider's arrows go a level at a time.
paceSlider.addEventListener('input', () => {
  const place = Number(paceSlider.value);
  postPace('Level', place >= PACE_RATES.length ? 0 : place);
});
pauseButton.addEventListener('click', () => postPace('Pause'));
stepButton.addEventListener('click', () => postPace('Step'));
// The picker only chooses: the arrow keys and the list go through the
// programs without throwing the dialogue away; Run (or Enter on the picker)
// starts the chosen one.
function pickerChanged() {
  const other = programSelect.value !== run.program;
  restartButton.textContent = other
    ? `Run ${programSelect.value}`
    : stopButton.disabled
      ? 'Run again'
      : 'Restart';
}
programSelect.addEventListener('change', pickerChanged);
programSelect.addEventListener('input', pickerChanged);
programSelect.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && !event.ctrlKey && !event.altKey && !event.metaKey) {
    event.preventDefault();
    start(programSelect.value);
  }
});
// On a short window the controls fold behind one button.
const controlsButton = document.getElementById('controls');
controlsButton.addEventListener('click', () => {
  const open = !header.classList.contains('open');
  header.classList.toggle('open', open);
  controlsButton.setAttribute('aria-expanded', String(open));
});
// The words about the programs (About) are shown where the window has room
// for them without making the picture smaller, until the visitor shows or
// hides them: arrange() decides.
const aboutButton = document.getElementById('about');
const help = document.getElementById('help');
const helpShape = {chosen: false, height: 0};
function showHelp(shown) {
  help.hidden = !shown;
  aboutButton.setAttribute('aria-expanded', String(shown));
}
aboutButton.addEventListener('click', () => {
  helpShape.chosen = true;
  showHelp(help.hidden);
  arrange();
});
endButton.addEventListener(
  'click',
  thenTerminal(() => line.input('\x04')),
);
copyButton.addEventListener(
  'click',
  thenTerminal(() => copyText(transcript())),
);
linkButton.addEventListener('click', thenTerminal(copyLink));
stopButton.addEventListener(
  'click',
  thenTerminal(() => {
    if (run.worker) line.input('\x03');
  }),
);
readerToggle.addEventListener(
  'change',
  thenTerminal(() => {
    terminal.options.screenReaderMode = readerToggle.checked;
    quietTerminalRegion();
    try {
      localStorage.setItem(READER_KEY, readerToggle.checked ? 'on' : 'off');
    } catch {
      // A browser that keeps nothing still switches for this visit.
    }
  }),
);
// A click anywhere but on a control (the canvas, the title, an empty spot)
// puts the keyboard in the terminal. A tap does not: on a phone that would
// open the soft keyboard over the picture the tap was meant for; a tap on
// the terminal itself still gives it the keyboard (xterm.js's own).
let lastPointer = 'mouse';
document.addEventListener(
  'pointerdown',
  (event) => {
    lastPointer = event.pointerType;
  },
  true,
);
document.addEventListener('click', (event) => {
  if (lastPointer === 'touch' || lastPointer === 'pen') return;
  if (!event.target.closest('button, select, input, label, a, textarea, summary')) terminal.focus();
});

quietTerminalRegion();

window.chaos = {
  output: () => run.output.map((bytes) => String.fromCharCode(...bytes)).join(''),
  status: () => run.status,
  running: () => run.worker !== null,
  title: () => run.windowTitle,
  threads: () => run.threads,
  module: () => run.module,
  // The program's whole memory (a SharedArrayBuffer) once its window is
  // open, else null: it stays the same once no thread of the program runs.
  memory: () => (run.pixels ? run.pixels.buffer : null),
  frames: () => painted,
  painting: () => painting,
  columns: () => terminal.cols,
  line: () => line.text,
  transcript,
  // The address the last Copy link copied.
  link: () => run.link || null,
  replaying: () => run.replay.length > 0,
  // The terminal's lines once it has taken in everything written to it.
  screen: () =>
    new Promise((done) =>
      terminal.write('', () => {
        const buffer = terminal.buffer.active;
        const lines = [];
        for (let y = 0; y < buffer.length; ++y)
          lines.push(buffer.getLine(y).translateToString(true));
        while (lines.length && lines[lines.length - 1] === '') lines.pop();
        done(lines);
      }),
    ),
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
      }),
    ),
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
        done({
          left,
          top,
          right: left + cell.width,
          bottom: top + cell.height,
          row: buffer.getLine(buffer.cursorY + buffer.baseY).translateToString(true),
        });
      }),
    ),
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
        'normal one.\r\n',
    );
    setRunning(false);
    restartButton.disabled = true;
    programSelect.disabled = true;
    window.chaos.unsupported = true;
    return;
  }
  const programs = [...programSelect.options].map((o) => o.value);
  const wanted = new URLSearchParams(location.search).get('program');
  if (programs.includes(wanted)) programSelect.value = wanted;
  start(programSelect.value, askedAnswers(location.search, programs));
});
