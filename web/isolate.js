// isolate.js: makes the page cross-origin isolated where the server sends no
// isolation headers, as static hosts do, and has the page kept for visits
// without the network. Shared memory (SharedArrayBuffer) needs the page to be
// served with Cross-Origin-Opener-Policy: same-origin and
// Cross-Origin-Embedder-Policy: require-corp; sw.js, the page's own service
// worker, adds them to every response of the page's origin and keeps a copy
// of the page's files. It is registered on every visit (an isolating host
// needs it for the copies alone).
//
// A page the worker does not answer for is loaded once more, under the
// worker: on the first visit, and after a hard reload (Shift+Reload), which
// loads the page past the worker. One such reload at most, so that a
// browser where this cannot work ends up with the page's message instead of
// a loop; a page under the worker that is still not isolated gets the
// message at once. window.chaosIsolated resolves when the page may go on, to
// whether it is isolated.
//
// It also catches a file of the page that fails to load (page.js, the
// terminal's scripts, its style), which would otherwise leave a blank page,
// and says which one in the page's status line.

// The page's own files, in the order the page loads them.
const PAGE_FILES = [
  'page.css',
  'xterm/xterm.css',
  'page.js',
  'line.js',
  'link.js',
  'constants.mjs',
  'xterm/xterm.mjs',
  'xterm/addon-fit.mjs',
];

// Why a file of the page did not load, in words: the first of its files the
// server (or, offline, the service worker's copies) cannot give.
async function pageFileFailure(fallback) {
  for (const file of PAGE_FILES) {
    try {
      const response = await fetch(file, {method: 'HEAD', cache: 'no-store'});
      if (response.headers.get('X-Chaos-Offline')) {
        return `${file}: this device is offline and the file is not saved on it`;
      }
      if (!response.ok)
        return `${file}: the server answered ${response.status} ${response.statusText}`.trim();
    } catch {
      return `${file}: the server cannot be reached`;
    }
  }
  return `${fallback}: it did not run`;
}

window.addEventListener(
  'error',
  (event) => {
    const element = event.target;
    if (!element || element === window || !(element.src || element.href)) return;
    const name = new URL(element.src || element.href).pathname.split('/').pop();
    pageFileFailure(name).then((why) => {
      const say = () => {
        const state = document.getElementById('state');
        if (state) state.textContent = `The page could not load ${why}.`;
      };
      if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', say);
      else say();
    });
  },
  true,
);

window.chaosIsolated = (async () => {
  // The page marks its own reload in the address (?isolating), not in
  // sessionStorage: Chromium gives an isolated page a storage of its own,
  // so what the isolated page clears there is back after a hard reload.
  const url = new URL(location.href);
  const tried = url.searchParams.has('isolating');
  url.searchParams.delete('isolating');
  const registered =
    'serviceWorker' in navigator && window.isSecureContext
      ? navigator.serviceWorker.register('sw.js').then(() => navigator.serviceWorker.ready)
      : Promise.reject(new Error('no service worker'));
  if (tried) history.replaceState(history.state, '', url.href);
  if (window.crossOriginIsolated) {
    registered.catch(() => {});
    return true;
  }
  try {
    await registered;
  } catch (error) {
    return false;
  }
  // Served by the worker and still not isolated: a reload would change nothing.
  const navigation = performance.getEntriesByType('navigation')[0];
  if ((navigation && navigation.workerStart > 0) || tried) return false;
  url.searchParams.set('isolating', '');
  // A new load, not a reload: Chromium repeats a hard reload's way past the
  // worker in a reload the page asks for.
  location.replace(url.href);
  return new Promise(() => {});
})();
