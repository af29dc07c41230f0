// A loopback web server for the page tests and the bench: sites by URL prefix, and pages held
// in memory, with .wasm sent as application/wasm as the page needs.
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');

const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.data': 'application/octet-stream', '.png': 'image/png',
               '.webmanifest': 'application/manifest+json'};

// serve({sites: {'/': DIR, '/missing/': DIR}, pages: {'/floor.html': HTML}, fault, headers,
// gzip}): resolves to the listening server, on 127.0.0.1 at a free port. The longest matching
// prefix picks the site, its folder looked up at each request, so that a test can deploy another
// build under it; nothing outside a site's folder is served. fault(url), when given, may answer
// 'refuse' (the server says 503), 'cut' (the connection drops halfway through the file),
// 'damage' (only the file's first half, sent whole as though it were all of it), 'stall' (half
// the file, then nothing more and no end) or 'slow' (the file in eight parts, 3 s apart) for a
// request. headers are sent with every page and file. With gzip, a site's files
// go gzipped to a browser that takes it, as a web server sends them. latency (ms) holds every
// answer back that long, as a distant server's would be, for every request the browser makes,
// its offline worker's as well as the page's. With preface, every HTML page begins with the
// test's script of the tab (engines.js: for an engine whose driver cannot run a script before
// the page's own) and /brakka-test-blank.html is an empty page to leave that script from.
function serve({sites, pages = {}, fault = () => null, headers = {}, gzip = false, latency = 0,
                preface = false}) {
  // Each file compressed once while its bytes stay the same.
  const packed = new Map();
  const gzipped = (file, bytes) => {
    const kept = packed.get(file);
    if (kept && kept.bytes.equals(bytes)) return kept.compressed;
    const compressed = zlib.gzipSync(bytes, {level: 9});
    packed.set(file, {bytes, compressed});
    return compressed;
  };
  const prefixes = Object.keys(sites).sort((a, b) => b.length - a.length);
  const answer = (request, response) => {
    let url = decodeURIComponent(request.url.split('?')[0]);
    const broken = fault(url);
    if (broken === 'refuse') {
      response.writeHead(503);
      response.end();
      return;
    }
    if (preface && url === '/brakka-test-blank.html') {
      response.writeHead(200, {'Content-Type': 'text/html'});
      response.end('<!doctype html><title>blank</title>');
      return;
    }
    if (pages[url] !== undefined) {
      response.writeHead(200, {...headers, 'Content-Type': 'text/html'});
      response.end(preface ? withPreface(pages[url]) : pages[url]);
      return;
    }
    const prefix = prefixes.find((p) => url.startsWith(p));
    if (prefix === undefined) {
      response.writeHead(404);
      response.end();
      return;
    }
    const root = sites[prefix];
    url = '/' + url.slice(prefix.length);
    if (url.endsWith('/')) url += 'index.html';
    const file = path.join(root, path.normalize(url));
    if (!file.startsWith(root) || !fs.existsSync(file)) {
      response.writeHead(404);
      response.end();
      return;
    }
    let bytes = fs.readFileSync(file);
    if (preface && file.endsWith('.html')) bytes = Buffer.from(withPreface(bytes.toString()));
    if (broken === 'damage') bytes = bytes.subarray(0, bytes.length >> 1);
    const sent = {...headers, 'Content-Type': types[path.extname(file)] || 'text/plain'};
    if (gzip && /\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
      bytes = gzipped(file, bytes);
      sent['Content-Encoding'] = 'gzip';
    }
    sent['Content-Length'] = bytes.length;
    response.writeHead(200, sent);
    if (broken === 'cut') {
      response.write(bytes.subarray(0, bytes.length >> 1), () => request.socket.destroy());
      return;
    }
    if (broken === 'stall') {
      response.write(bytes.subarray(0, bytes.length >> 1));
      return;
    }
    if (broken === 'slow') {
      const part = Math.ceil(bytes.length / 8);
      const send = (at) => {
        if (at + part >= bytes.length) {
          response.end(bytes.subarray(at));
          return;
        }
        response.write(bytes.subarray(at, at + part));
        setTimeout(send, 3000, at + part).unref();
      };
      send(0);
      return;
    }
    response.end(bytes);
  };
  const server = http.createServer((request, response) => {
    if (latency > 0) {
      setTimeout(answer, latency, request, response);
    } else {
      answer(request, response);
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// The tab's test script, then the page's errors kept where the test can read them.
const prefaceScript = `<script>(function() {
  window.brakkaTestErrors = [];
  window.addEventListener('error', function(e) { window.brakkaTestErrors.push(e.message); });
  window.addEventListener('unhandledrejection',
                          function(e) { window.brakkaTestErrors.push(String(e.reason)); });
  var before = sessionStorage.getItem('brakka-test-before');
  if (before) (0, eval)(before);
})();</script>`;
function withPreface(html) {
  return html.replace(/<head>/i, (head) => head + prefaceScript);
}

module.exports = {serve};
