// console.js: the program's standard streams in the browser, and its link
// to the page. Emscripten puts this file in front of each program's own
// JavaScript (--pre-js), which runs in a Web Worker started by worker.js.
//
// Standard input and output are a character device of our own in place of
// Emscripten's terminal: Emscripten's reads ask a per-byte callback until the
// whole buffer is full, which would block long after a typed line came in. A
// read here blocks (Atomics.wait) until the page has put at least one byte
// into the shared input ring, then returns what is there, as a read from a
// terminal does; it returns 0 once the page has marked the end of input.
// A typed line longer than the ring reaches the program whole: the page
// keeps what did not fit and adds it as the program's reads make room.
// Writes go to the page as they happen, in order with the window's messages.
//
// The control block (an Int32Array over a SharedArrayBuffer the page made)
// holds the ring's counters and what the page and the program tell each
// other without a message. Its slots are numbered in
// cmake/shared_constants.cmake, which both this file (through constants.js,
// put in front of it) and web/page.js take them from; what each means is
// said here.
//
// The walk threads: the page picks how many threads a split walk runs on
// (Module.chaosThreads) and the program is told through CHAOS_THREADS, so
// that it never asks for more than the pool of workers made for it here
// before main starts: one fewer than the threads, since the program's own
// thread takes a share (walk/walk_threads.h). Emscripten 3.1.6 waits
// forever for a pool of none to load, so there is always at least one.
//
// This file also runs, unused, at the top of every such thread's worker,
// where Module holds none of the page's things.

var ChaosLink = (function () {
  var slot = ChaosConstants.control;
  var HEAD = slot.HEAD; // bytes ever written into the ring by the page
  var TAIL = slot.TAIL; // bytes ever taken from it by the program
  var ENDED = slot.ENDED; // 1: the page has marked the end of input
  var SIGNAL = slot.SIGNAL; // bumped by the page after every change; the program waits on it
  var READING = slot.READING; // 1 while the program is blocked for input (set
  // before it waits, cleared before it takes any byte)
  var MORE = slot.MORE; // 1 while the page holds typed bytes the ring had no
  // room for: each read that takes bytes then says so ('room')
  var FRAMES = slot.FRAMES; // pictures the page has painted
  var WRITTEN = slot.WRITTEN; // output bytes posted to the page, counted after each post
  // The pace commands the page posts (graph/window_web.cpp): a queue of
  // PACE_QUEUE slots from PACE_AT, each KEY * 16 + LEVEL; PACE_HEAD counts
  // the commands ever posted (the page bumps SIGNAL after each), PACE_TAIL
  // those the program took.
  var PACE_HEAD = slot.PACE_HEAD;
  var PACE_TAIL = slot.PACE_TAIL;
  var PACE_AT = ChaosConstants.paceQueueAt;
  var PACE_QUEUE = ChaosConstants.paceQueue;
  var IDLE = slot.IDLE; // 1 while the program sleeps paused, for no limit

  var control = Module['chaosControl'];
  var ring = Module['chaosRing'];
  var post = Module['chaosPost'];

  function read(buffer, offset, length) {
    for (;;) {
      var signal = Atomics.load(control, SIGNAL);
      var tail = Atomics.load(control, TAIL);
      var ready = (Atomics.load(control, HEAD) - tail) | 0;
      if (ready > 0) {
        var n = Math.min(ready, length);
        for (var i = 0; i < n; ++i) buffer[offset + i] = ring[(tail + i) & (ring.length - 1)];
        Atomics.store(control, TAIL, (tail + n) | 0);
        if (Atomics.load(control, MORE)) post({type: 'room'});
        return n;
      }
      if (Atomics.load(control, ENDED)) return 0;
      Atomics.store(control, READING, 1);
      Atomics.wait(control, SIGNAL, signal);
      Atomics.store(control, READING, 0);
    }
  }

  function device(name) {
    return {
      read: function (stream, buffer, offset, length) {
        return read(buffer, offset, length);
      },
      write: function (stream, buffer, offset, length) {
        var bytes = new Uint8Array(length);
        bytes.set(new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length));
        post({type: name, bytes: bytes}, [bytes.buffer]);
        Atomics.add(control, WRITTEN, length);
        return length;
      },
    };
  }

  // The oldest pace command not taken yet, or -1.
  function takePace() {
    var tail = Atomics.load(control, PACE_TAIL);
    if (Atomics.load(control, PACE_HEAD) === tail) return -1;
    var code = Atomics.load(control, PACE_AT + (tail & (PACE_QUEUE - 1)));
    Atomics.store(control, PACE_TAIL, (tail + 1) | 0);
    return code;
  }

  // Queues a pace command as the page does; a full queue drops it.
  function postPace(code) {
    var head = Atomics.load(control, PACE_HEAD);
    if (((head - Atomics.load(control, PACE_TAIL)) | 0) >= PACE_QUEUE) return;
    Atomics.store(control, PACE_AT + (head & (PACE_QUEUE - 1)), code);
    Atomics.store(control, PACE_HEAD, (head + 1) | 0);
    Atomics.add(control, SIGNAL, 1);
    Atomics.notify(control, SIGNAL);
  }

  // Sleeps `milliseconds` (below 0: no limit), or less: a pace command
  // waiting, or posted meanwhile, ends it at once; so may typed input.
  function waitPace(milliseconds) {
    var signal = Atomics.load(control, SIGNAL);
    if (Atomics.load(control, PACE_HEAD) !== Atomics.load(control, PACE_TAIL)) return;
    if (milliseconds < 0) {
      Atomics.store(control, IDLE, 1);
      Atomics.wait(control, SIGNAL, signal);
      Atomics.store(control, IDLE, 0);
    } else {
      Atomics.wait(control, SIGNAL, signal, milliseconds);
    }
  }

  var threads = Module['chaosThreads'] || 1;

  return {
    threads: threads,
    walkWorkers: Math.max(1, threads - 1),
    post: post,
    framesPainted: function () {
      return Atomics.load(control, FRAMES) >>> 0;
    },
    device: device,
    takePace: takePace,
    postPace: postPace,
    waitPace: waitPace,
  };
})();

// Emscripten's terminal devices are made before preRun: /dev/tty (5, 0) backs
// standard input and output, /dev/tty1 (6, 0) standard error. Replacing the
// devices' operations before the streams are opened gives all three ours.
Module['preRun'] = [].concat(Module['preRun'] || [], function () {
  FS.registerDevice(FS.makedev(5, 0), ChaosLink.device('out'));
  FS.registerDevice(FS.makedev(6, 0), ChaosLink.device('err'));
  ENV['CHAOS_THREADS'] = String(ChaosLink.threads);
  if (Module['chaosSaturation']) ENV['CHAOS_SATURATION'] = Module['chaosSaturation'];
});

// The error report's call chain comes from a JavaScript stack trace, which
// keeps 10 frames unless told otherwise.
Error.stackTraceLimit = 64;

// Emscripten reads each wasm frame of a stack trace as the code offset of
// its call in the wasm file, from Chromium's and Firefox's
// "wasm-function[N]:0xOFFSET". WebKit's frames name the function alone,
// "N@<?>:wasm-function[N]", which Emscripten reads as 0: such a frame
// stands here for the offset where function N's code starts, so that the
// report's chain names the functions the call went through there too.
Module['preRun'].push(function () {
  var convert = convertFrameToPC;
  convertFrameToPC = function (frame) {
    var pc = convert(frame);
    var match;
    if (!pc && wasmOffsetConverter && (match = /\bwasm-function\[(\d+)\]$/.exec(frame))) {
      pc = wasmOffsetConverter.offset_map[+match[1]] || 0;
    }
    return pc;
  };
});
