// The site's offline worker: every file of one build in a cache named after that build, so that
// after one visit the game starts with the network off, and the page and all its files always
// come from one build. A new build has a new worker (its version and file list differ): it
// fetches every file of its own, takes over, and deletes the older caches; the next visit is
// the new build whole. site_worker.cmake fills in the version and the files.
'use strict';

const version = '@SITE_VERSION@';
const files = [@SITE_FILES@];
const cacheName = 'brakka-vornathrix-' + version;

self.addEventListener('install', (event) => {
  // Straight from the server, never from the browser's own cache: an older file there would
  // slip into the new build's cache. One file missing fails the whole install.
  event.waitUntil(caches.open(cacheName)
                      .then((cache) => cache.addAll(
                                files.map((f) => new Request(f, {cache: 'reload'}))))
                      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
                      .then((names) => Promise.all(names.filter(
                          (name) => name.startsWith('brakka-vornathrix-') && name !== cacheName)
                                                       .map((name) => caches.delete(name))))
                      .then(() => self.clients.claim()));
});

// The site's own address stands for its page.
function cachedName(request) {
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return null;
  const scope = new URL(self.registration.scope);
  if (!url.pathname.startsWith(scope.pathname)) return null;
  const name = url.pathname.slice(scope.pathname.length) || 'index.html';
  return files.includes(name) ? name : null;
}

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  const name = cachedName(event.request);
  if (name === null) return;
  event.respondWith(caches.open(cacheName)
                        .then((cache) => cache.match(name))
                        .then((cached) => cached || fetch(event.request)));
});

// The page asks which build it runs: {version} back to the asking page.
self.addEventListener('message', (event) => {
  if (event.data === 'version' && event.source) event.source.postMessage({version});
});
