// A loopback web server for the page tests and the bench: sites by URL prefix, and pages held
// in memory, with .wasm sent as application/wasm as the page needs.
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');

const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.data': 'application/octet-stream', '.png': 'image/png'};

// serve({sites: {'/': DIR, '/missing/': DIR}, pages: {'/floor.html': HTML}}): resolves to the
// listening server, on 127.0.0.1 at a free port. The longest matching prefix picks the site;
// nothing outside a site's folder is served.
function serve({sites, pages = {}}) {
  const prefixes = Object.keys(sites).sort((a, b) => b.length - a.length);
  const server = http.createServer((request, response) => {
    let url = decodeURIComponent(request.url.split('?')[0]);
    if (pages[url] !== undefined) {
      response.writeHead(200, {'Content-Type': 'text/html'});
      response.end(pages[url]);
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
    response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'text/plain'});
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

module.exports = {serve};
