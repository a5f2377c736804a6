// page.js: the page around one running program: the terminal that carries
// its dialogue, the canvas that shows its window, and the controls.
//
// The program runs in a Web Worker (worker.js) and shares two things with
// the page: its wasm memory, where the page reads the surface's palette
// indices on every animation frame, and a control block with the ring of
// typed input (layout in console.js). The terminal behaves as a terminal in
// its usual line mode does: typed characters are echoed and can be erased,
// Enter sends the line with its LF, Ctrl-D sends what is typed so far or, on
// an empty line, ends the input, Ctrl-C stops the program.

import {Terminal} from './xterm/xterm.mjs';

const HEAD = 0, TAIL = 1, ENDED = 2, SIGNAL = 3, READING = 4, WAKES = 5, FRAMES = 6;
const CONTROL_INTS = 16;
const RING_BYTES = 1 << 16;
const WIDTH = 640, HEIGHT = 480;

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
const stateLine = document.getElementById('state');
const titleLine = document.getElementById('title');
const canvas = document.getElementById('canvas');
const frame = document.getElementById('frame');
const context = canvas.getContext('2d', {alpha: false});
const image = context.createImageData(WIDTH, HEIGHT);
const imageWords = new Uint32Array(image.data.buffer);

const terminal = new Terminal({
  cols: 80,
  rows: 12,
  convertEol: false,
  cursorBlink: true,
  scrollback: 5000,
  fontFamily: 'monospace',
});
terminal.open(document.getElementById('terminal'));

// Everything the page shows of the current run; the browser test reads it
// through window.chaos.
const run = {
  program: null,
  worker: null,
  control: null,
  ring: null,
  line: '',            // typed and not yet sent
  output: [],          // the program's output bytes, in chunks, as written
  status: null,        // exit status once it ended
  pixels: null,        // the surface, a view into the program's memory
  shown: null,         // the surface as last painted
  settledAt: -1,       // WAKES when the last paint found the program blocked for input
  dirty: false,        // paint at the next frame whatever the counters say
  windowTitle: '',
};
const saved = {};  // pictures saved so far, per program
let painted = 0;   // pictures handed to the canvas since the page opened

const encoder = new TextEncoder();

function showTitle(text) {
  titleLine.textContent = text;
  document.title = text || 'chaos game';
  run.windowTitle = text;
}

function note(text) {
  terminal.write(`\x1b[2m${text}\x1b[0m\r\n`);
}

// Puts typed bytes into the ring and wakes the program. What does not fit
// beside the bytes the program has not taken yet is dropped, as a terminal
// drops input past its full buffer.
function send(bytes) {
  if (!run.control) return;
  const head = Atomics.load(run.control, HEAD);
  const room = RING_BYTES - ((head - Atomics.load(run.control, TAIL)) | 0);
  const n = Math.min(bytes.length, room);
  for (let i = 0; i < n; ++i) run.ring[(head + i) & (RING_BYTES - 1)] = bytes[i];
  Atomics.store(run.control, HEAD, (head + n) | 0);
  Atomics.add(run.control, SIGNAL, 1);
  Atomics.notify(run.control, SIGNAL);
}

function endInput() {
  if (!run.control) return;
  Atomics.store(run.control, ENDED, 1);
  Atomics.add(run.control, SIGNAL, 1);
  Atomics.notify(run.control, SIGNAL);
}

function stop() {
  if (run.worker) run.worker.terminate();
  run.worker = null;
  run.control = null;
}

function ended(text) {
  stop();
  run.dirty = true;
  stateLine.textContent = text;
  note(text);
  restartButton.textContent = 'Run again';
}

function onMessage(event) {
  const message = event.data;
  switch (message.type) {
    case 'out':
    case 'err':
      run.output.push(message.bytes);
      terminal.write(message.bytes);
      break;
    case 'show':
      run.pixels = new Uint8Array(message.memory, message.pixels, message.width * message.height);
      run.shown = new Uint8Array(message.width * message.height).fill(0xff);
      run.dirty = true;
      saveButton.disabled = false;
      showTitle(message.title);
      break;
    case 'status':
      showTitle(message.text ? `${run.program}: ${message.text}` : run.program);
      break;
    case 'close':
      showTitle(`${run.program} (closed)`);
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
  run.line = '';
  run.output = [];
  run.status = null;
  run.pixels = null;
  run.shown = null;
  run.settledAt = -1;
  const control = new SharedArrayBuffer(CONTROL_INTS * 4);
  const ring = new SharedArrayBuffer(RING_BYTES);
  run.control = new Int32Array(control);
  run.ring = new Uint8Array(ring);
  imageWords.fill(COLOUR_WORD[0]);
  context.putImageData(image, 0, 0);
  saveButton.disabled = true;
  showTitle('');
  terminal.reset();
  stateLine.textContent = `${program} running`;
  restartButton.textContent = 'Restart';
  const worker = new Worker('worker.js');
  worker.onmessage = (event) => {
    if (run.worker === worker) onMessage(event);
  };
  worker.onerror = (event) => {
    if (run.worker === worker) ended(`${program} failed: ${event.message}`);
  };
  run.worker = worker;
  worker.postMessage({program, control, ring});
  terminal.focus();
}

terminal.onData((data) => {
  if (!run.worker) return;
  for (const ch of data) {
    if (ch === '\r' || ch === '\n') {
      terminal.write('\r\n');
      send(encoder.encode(run.line + '\n'));
      run.line = '';
    } else if (ch === '\x7f' || ch === '\b') {
      if (run.line) {
        run.line = Array.from(run.line).slice(0, -1).join('');
        terminal.write('\b \b');
      }
    } else if (ch === '\x04') {
      if (run.line) send(encoder.encode(run.line));
      else endInput();
      run.line = '';
    } else if (ch === '\x03') {
      terminal.write('^C\r\n');
      ended(`${run.program} stopped`);
      return;
    } else if (ch >= ' ') {
      run.line += ch;
      terminal.write(ch);
    }
  }
});

// Paints the surface when it may have changed: always while the program
// runs, once more after it blocked for input or ended, then no more until it
// wakes. Only pixels that changed are converted, and an unchanged surface is
// not handed to the canvas at all.
function paint() {
  requestAnimationFrame(paint);
  if (!run.pixels) return;
  const control = run.control;
  const wakes = control ? Atomics.load(control, WAKES) : -2;
  const idle = !control || Atomics.load(control, READING) === 1;
  if (idle && wakes === run.settledAt && !run.dirty) return;
  run.dirty = false;
  run.settledAt = idle ? wakes : -1;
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
  if (!changed) return;
  context.putImageData(image, 0, 0);
  ++painted;
  if (control) Atomics.add(control, FRAMES, 1);
}
requestAnimationFrame(paint);

// The largest whole scale, in device pixels, at which the canvas fits.
function fit() {
  const ratio = window.devicePixelRatio || 1;
  const room = frame.getBoundingClientRect();
  const scale = Math.max(1, Math.floor(Math.min((room.width * ratio) / WIDTH,
                                                (room.height * ratio) / HEIGHT)));
  canvas.style.width = `${(WIDTH * scale) / ratio}px`;
  canvas.style.height = `${(HEIGHT * scale) / ratio}px`;
  canvas.dataset.scale = String(scale);
}
new ResizeObserver(fit).observe(frame);
window.addEventListener('resize', fit);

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

saveButton.addEventListener('click', save);
canvas.addEventListener('keydown', (event) => {
  if (event.key === 's' || event.key === 'S') {
    event.preventDefault();
    save();
  }
});
canvas.addEventListener('click', () => canvas.focus());
restartButton.addEventListener('click', () => start(programSelect.value));
programSelect.addEventListener('change', () => start(programSelect.value));

window.chaos = {
  output: () => run.output.map((bytes) => String.fromCharCode(...bytes)).join(''),
  status: () => run.status,
  running: () => run.worker !== null,
  title: () => run.windowTitle,
  frames: () => painted,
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
};

window.chaosIsolated.then((isolated) => {
  fit();
  if (!isolated || typeof SharedArrayBuffer === 'undefined') {
    stateLine.textContent = 'no shared memory';
    terminal.write(
      'This browser offers this page no shared memory (SharedArrayBuffer in a\r\n' +
      'cross-origin isolated page), which the programs need to run here.\r\n' +
      'Open the page in a current browser, from ./scripts/web or a host that\r\n' +
      'allows its service worker.\r\n');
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
