// worker.js: runs one program's main in this Web Worker, so that its reads
// block and its walk runs to the end without ever yielding to the page.
//
// Its contract with the page (page.js), which is all the page relies on:
// - In: one message, {program, module, control, ring, threads, saturation}:
//   the program's name, the Emscripten module that runs it (MODULE.js
//   beside this file, PROGRAM or PROGRAM_simd128, as the page chose; its
//   threads' script MODULE.worker.js), the two SharedArrayBuffers of the
//   input link (layout in console.js), how many threads its walks split
//   over, and 'off' to turn the saturated walk off (CHAOS_SATURATION).
// - Out, in the order the program does things: {type: 'out' | 'err', bytes}
//   for its standard streams; the window's {type: 'show', title, memory,
//   pixels, width, height} (the surface's place in the program's memory),
//   {type: 'status', text}, {type: 'describe', text} (the picture in words),
//   {type: 'marker', x, y, cornerX, cornerY} (the point of a slow walk and
//   the corner of its jump, to draw over the picture), {type: 'unmark'}
//   and {type: 'close'} (graph/window_web.cpp); {type: 'room'} when the
//   program took typed bytes while the page holds more than the ring had
//   room for (web/console.js); {type: 'note', text} for what Emscripten
//   itself prints; and at the end exactly one of {type: 'exit', status} or
//   {type: 'fail', message}, a failure to start or run that would otherwise
//   be lost inside the worker. tests/web/messages.test.mjs holds this list
//   to what the code posts.
// - The page ends a run by terminating this worker; nothing here needs to be
//   told. The program's walk threads are workers this worker started, and
//   end with it; its standard streams and window messages go out through
//   ChaosLink in this worker only.

function fail(error) {
  const message = error && error.message ? error.message : String(error);
  self.postMessage({type: 'fail', message});
}

self.addEventListener('error', (event) => fail(event.error || event.message));
self.addEventListener('unhandledrejection', (event) => fail(event.reason));

// The threads' workers are workers of this worker. WebKit lets no service
// worker answer for them, so offline they could load neither their own
// script nor the program's: both are handed to them here as blobs, loaded
// by this worker (which the service worker does answer for). A file that
// cannot be loaded so is left to its address, whose failure the page then
// explains.
async function blobOf(file) {
  try {
    const response = await fetch(file);
    return response.ok ? await response.blob() : null;
  } catch {
    return null;
  }
}

self.onmessage = async (event) => {
  const {program, module, control, ring, threads, saturation} = event.data;
  const [programBlob, threadsBlob] = await Promise.all([
    blobOf(module + '.js'),
    blobOf(module + '.worker.js'),
  ]);
  const threadsUrl = threadsBlob ? URL.createObjectURL(threadsBlob) : null;
  self.Module = {
    thisProgram: program,
    // The threads' workers load the program from here: Emscripten would
    // take this worker's own script.
    mainScriptUrlOrBlob: programBlob || module + '.js',
    locateFile: (path, prefix) =>
      path === module + '.worker.js' && threadsUrl ? threadsUrl : prefix + path,
    chaosThreads: threads,
    chaosSaturation: saturation,
    chaosControl: new Int32Array(control),
    chaosRing: new Uint8Array(ring),
    chaosPost: (message, transfer) => self.postMessage(message, transfer || []),
    print: (text) => self.postMessage({type: 'note', text}),
    printErr: (text) => self.postMessage({type: 'note', text}),
    onExit: (status) => self.postMessage({type: 'exit', status}),
    onAbort: (what) => fail(what),
  };
  try {
    importScripts(module + '.js');
  } catch (error) {
    fail(error);
  }
};
