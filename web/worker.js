// worker.js: runs one program's main in this Web Worker, so that its reads
// block and its walk runs to the end without ever yielding to the page.
//
// The page sends one message, {program, control, ring}; the worker loads the
// program's Emscripten module with the link console.js expects and reports
// back: the program's output, its window's messages, and how it ended (its
// exit status, or a failure to start or run, which would otherwise be lost
// inside the worker).

function fail(error) {
  const message = error && error.message ? error.message : String(error);
  self.postMessage({type: 'fail', message});
}

self.addEventListener('error', (event) => fail(event.error || event.message));
self.addEventListener('unhandledrejection', (event) => fail(event.reason));

self.onmessage = (event) => {
  const {program, control, ring} = event.data;
  self.Module = {
    thisProgram: program,
    chaosControl: new Int32Array(control),
    chaosRing: new Uint8Array(ring),
    chaosPost: (message, transfer) => self.postMessage(message, transfer || []),
    print: (text) => self.postMessage({type: 'note', text}),
    printErr: (text) => self.postMessage({type: 'note', text}),
    onExit: (status) => self.postMessage({type: 'exit', status}),
    onAbort: (what) => fail(what),
  };
  try {
    importScripts(program + '.js');
  } catch (error) {
    fail(error);
  }
};
