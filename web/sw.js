// sw.js: the page's service worker. Two jobs:
// - Adds the two headers that make the page cross-origin isolated to every
//   response from the page's own origin, for hosts that send no headers of
//   their own; see isolate.js.
// - Keeps a copy of every file of the page, so that a later visit works
//   without the network. Each request goes to the network first (a page
//   that changed on the server is the new one at once) and the copy is
//   kept; when the network cannot be reached, the copy answers. A file that
//   was never copied is answered with status 503 and the header
//   X-Chaos-Offline, which the page turns into words.

// The programs' list, made at build time (ChaosConstants.programs).
importScripts('constants.js');

// The files the page loads, copied when the worker is installed, so that
// every program and its threads open offline even where a first visit
// never loaded them. Relative to this file's folder.
const PROGRAMS = ChaosConstants.programs;
const FILES = [
  './',
  'index.html',
  'page.css',
  'page.js',
  'line.js',
  'link.js',
  'constants.js',
  'constants.mjs',
  'isolate.js',
  'worker.js',
  'manifest.webmanifest',
  'xterm/xterm.mjs',
  'xterm/xterm.css',
  'xterm/addon-fit.mjs',
  'xterm/addon-unicode11.mjs',
  `icons/${PROGRAMS[0]}-192.png`,
  ...PROGRAMS.flatMap((program) => [
    `icons/${program}-32.png`,
    `${program}.js`,
    `${program}.wasm`,
    `${program}.worker.js`,
    `${program}_simd128.js`,
    `${program}_simd128.wasm`,
    `${program}_simd128.worker.js`,
  ]),
];
const CACHE = 'chaos-page';

function isolated(response) {
  if (response.status === 0) return response;
  const headers = new Headers(response.headers);
  headers.set('Cross-Origin-Opener-Policy', 'same-origin');
  headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
  headers.set('Cross-Origin-Resource-Policy', 'same-origin');
  return new Response(response.body, {
    status: response.status,
    statusText: response.statusText,
    headers,
  });
}

// Copies what it can: a file the host lacks must not stop the worker from
// installing (the page then says which one is missing).
async function copyAll() {
  const cache = await caches.open(CACHE);
  await Promise.all(
    FILES.map(async (file) => {
      try {
        const response = await fetch(new Request(file, {cache: 'no-cache'}));
        if (response.ok) await cache.put(new URL(file, self.location).href, response);
      } catch {
        // Offline while installing: the file is copied when it is next loaded.
      }
    }),
  );
}

self.addEventListener('install', (event) => {
  event.waitUntil(copyAll().then(() => self.skipWaiting()));
});
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

// The copy's key: the address without its query, so that ?program=... and
// ?threads=... open from the same copy of the page.
function key(request) {
  const url = new URL(request.url);
  url.search = '';
  url.hash = '';
  return url.href;
}

async function answer(request) {
  const cache = await caches.open(CACHE);
  try {
    const response = await fetch(request);
    if (response.ok && request.method === 'GET') await cache.put(key(request), response.clone());
    return isolated(response);
  } catch (error) {
    const copy = await cache.match(key(request));
    if (copy) return isolated(copy);
    const name = new URL(request.url).pathname.split('/').pop() || 'index.html';
    return isolated(
      new Response(`offline: ${name} is not saved on this device\n`, {
        status: 503,
        statusText: 'Offline',
        headers: {'Content-Type': 'text/plain; charset=utf-8', 'X-Chaos-Offline': '1'},
      }),
    );
  }
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (new URL(request.url).origin !== self.location.origin) return;
  // A cache-only request for another origin's resource cannot be answered.
  if (request.cache === 'only-if-cached' && request.mode !== 'same-origin') return;
  event.respondWith(answer(request));
});
