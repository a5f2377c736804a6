// isolate.js: makes the page cross-origin isolated where the server sends no
// isolation headers, as static hosts do. Shared memory (SharedArrayBuffer)
// needs the page to be served with Cross-Origin-Opener-Policy: same-origin and
// Cross-Origin-Embedder-Policy: require-corp; sw.js, the page's own service
// worker, adds them to every response of the page's origin. The page is then
// loaded once more, under the worker; one reload at most, so a browser where
// this cannot work ends up with the page's message instead of a loop.
// window.chaosIsolated resolves when the page may go on, to whether it is
// isolated.

window.chaosIsolated = (async () => {
  const key = 'chaos-isolation-reload';
  if (window.crossOriginIsolated) {
    sessionStorage.removeItem(key);
    return true;
  }
  if (!('serviceWorker' in navigator) || !window.isSecureContext || sessionStorage.getItem(key)) {
    return false;
  }
  try {
    await navigator.serviceWorker.register('sw.js');
    await navigator.serviceWorker.ready;
  } catch (error) {
    return false;
  }
  sessionStorage.setItem(key, '1');
  location.reload();
  return new Promise(() => {});
})();
