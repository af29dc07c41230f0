// The site's offline worker: every file of one build in a cache named after that build, so that
// after one visit the game starts with the network off, and the page and all its files always
// come from one build. A new build has a new worker (its version and file list differ): it
// fetches every file of its own, takes over, and deletes the older caches; the next visit is
// the new build whole. site_worker.cmake fills in the version and the files.
'use strict';

const version = '@SITE_VERSION@';
const files = [@SITE_FILES@];
// Kept once the page asks for them (the board's script): not with a first visit.
const lazyFiles = [@SITE_LAZY_FILES@];
// Every build's cache is named so; the newest build's worker deletes the others.
const cachePrefix = 'brakka-vornathrix-';
const cacheName = cachePrefix + version;
const scope = new URL(self.registration.scope);
// The site's own address stands for its start page: a kept file's path under the scope, and
// back.
const startPage = 'index.html';
const pathOf = (name) => (name === startPage ? '' : name);
const nameAt = (path) => path || startPage;

// Where the browser can, it answers for the kept files from this build's cache itself, without
// starting the worker or running any of it: a repeat visit waits for neither. A file missing
// from the cache comes from the network, as in the worker's own answer; a browser that refuses
// the routes has the worker's own answers.
function routes() {
  // The file's address on this site, as a pattern that matches it alone.
  const literal = (name) => (scope.pathname + name).replace(/[\\*+?:(){}#]/g, '\\$&');
  return files.map((f) => ({
    condition: {urlPattern: literal(pathOf(f)), requestMethod: 'GET'},
    source: {cacheName},
  }));
}

self.addEventListener('install', (event) => {
  if (event.addRoutes) event.waitUntil(event.addRoutes(routes()).catch(() => {}));
  // Straight from the server, never from the browser's own cache: an older file there would
  // slip into the new build's cache. One file missing fails the whole install. The page is also
  // kept under the site's own address, which is what the browser's answers look up.
  event.waitUntil(caches.open(cacheName)
                      .then((cache) => cache.addAll(
                                files.map((f) => new Request(f, {cache: 'reload'})))
                                           .then(() => cache.match(startPage))
                                           .then((page) => cache.put(
                                                     new URL(pathOf(startPage), scope).href, page)))
                      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
                      .then((names) => Promise.all(names.filter(
                          (name) => name.startsWith(cachePrefix) && name !== cacheName)
                                                       .map((name) => caches.delete(name))))
                      .then(() => self.clients.claim()));
});

// This build's cache, opened once while the worker runs rather than for every file. Only this
// build's files are answered from it: the board's API goes to the network, never kept.
let opened = null;
const keptFiles = () => opened || (opened = caches.open(cacheName));

function cachedName(request) {
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return null;
  if (!url.pathname.startsWith(scope.pathname)) return null;
  const name = nameAt(url.pathname.slice(scope.pathname.length));
  return files.includes(name) || lazyFiles.includes(name) ? name : null;
}

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  const name = cachedName(event.request);
  if (name === null) return;
  event.respondWith(keptFiles().then((cache) => cache.match(name).then(
      (cached) => cached || fetch(event.request).then((answer) => {
        if (answer.ok && lazyFiles.includes(name)) cache.put(name, answer.clone());
        return answer;
      }))));
});

// The page asks which build it runs: {version} back to the asking page.
self.addEventListener('message', (event) => {
  if (event.data === 'version' && event.source) event.source.postMessage({version});
});
