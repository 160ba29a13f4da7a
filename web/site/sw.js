// The service worker: it keeps every file of one version of the site, so
// that the game plays offline. The site's build writes the two constants
// below: the version, and the start of each file's SHA-256. A new version's
// files are fetched past the HTTP cache and each checked against its hash
// before the new cache is kept, so a cache never holds a mix of versions.
// The page itself comes from the network while there is one; the files it
// names carry their hash in their names, so they cannot be stale.
const VERSION = 'unbuilt';
const FILES = {};

// Each copy of the site on an origin keeps caches of its own, named for the
// worker's scope.
const OURS = `rps ${self.registration.scope} `;
const CACHE = OURS + VERSION;

const hex = (buffer) => Array.from(new Uint8Array(buffer), (byte) => byte.toString(16).padStart(2, '0')).join('');

async function fetchChecked(url, hash) {
  const response = await fetch(new Request(url, { cache: 'no-store' }));
  if (!response.ok) throw new Error(`${url}: the server answered ${response.status}`);
  const digest = hex(await crypto.subtle.digest('SHA-256', await response.clone().arrayBuffer()));
  if (!digest.startsWith(hash)) throw new Error(`${url}: not this version's file`);
  return [url, response];
}

self.addEventListener('install', (event) => {
  event.waitUntil(
    (async () => {
      const responses = await Promise.all(Object.entries(FILES).map(([url, hash]) => fetchChecked(url, hash)));
      await caches.delete(CACHE);
      const cache = await caches.open(CACHE);
      await Promise.all(responses.map(([url, response]) => cache.put(url, response)));
      await self.skipWaiting();
    })(),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    (async () => {
      for (const name of await caches.keys()) {
        if (name.startsWith(OURS) && name !== CACHE) await caches.delete(name);
      }
      await self.clients.claim();
    })(),
  );
});

// The site's page for an address that holds nothing, with status 404 and
// its links resolved against the worker's scope, whatever the address.
async function notFound(cache) {
  const page = await cache.match('404.html');
  if (!page) return undefined;
  const text = (await page.text()).replace('<base href="/">', `<base href="${self.registration.scope}">`);
  return new Response(text, { status: 404, statusText: 'Not Found', headers: { 'Content-Type': 'text/html;charset=utf-8' } });
}

// A page from the network, and from the cache when that fails; an address
// that holds nothing, on the server or in the cache, gets the not-found
// page rather than another page. Every other file from the cache first.
async function answer(request) {
  const cache = await caches.open(CACHE);
  if (request.mode === 'navigate') {
    let response;
    try {
      response = await fetch(request.url, { cache: 'no-store', credentials: 'same-origin' });
    } catch (error) {
      const folder = request.url.replace(/[?#].*/, '').endsWith('/');
      response =
        (await cache.match(request, { ignoreSearch: true })) ??
        (folder ? await cache.match(new URL('index.html', request.url)) : undefined) ??
        (await notFound(cache));
      if (!response) throw error;
    }
    return response.status === 404 ? ((await notFound(cache)) ?? response) : response;
  }
  return (await cache.match(request, { ignoreSearch: true })) ?? fetch(request);
}

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(answer(event.request));
});
