// Serves a folder of static files on 127.0.0.1 (the site of the web
// edition), as any static host would: no server code of the site's own.
// Usage: node serve.js FOLDER [PORT]; prints the address once listening.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const types = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json', '.json': 'application/json', '.svg': 'image/svg+xml'};

// The server counts the requests of each path (`requests`) and, while
// `failing` is a status, answers every request with it, as a host that has
// trouble does.
function serve(folder, port = 0) {
  const root = path.resolve(folder);
  const server = http.createServer((request, response) => {
    let file = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    server.requests.set(file, (server.requests.get(file) || 0) + 1);
    if (server.failing) { response.writeHead(server.failing).end('the host has trouble'); return; }
    if (file.endsWith('/')) file += 'index.html';
    const full = path.join(root, path.normalize(file));
    if (!full.startsWith(root + path.sep)) { response.writeHead(403).end(); return; }
    fs.readFile(full, (error, data) => {
      if (error) { response.writeHead(404).end('not found'); return; }
      response.writeHead(200, {'Content-Type': types[path.extname(full)] || 'application/octet-stream',
        'Cache-Control': 'no-cache'});
      response.end(data);
    });
  });
  server.requests = new Map();
  server.failing = 0;
  return new Promise(resolve => server.listen(port, '127.0.0.1', () => resolve(server)));
}

module.exports = {serve};

if (require.main === module) {
  const [folder, port] = process.argv.slice(2);
  serve(folder, Number(port || 8080)).then(server => {
    console.log(`Serving ${folder} on http://localhost:${server.address().port}/`);
  });
}
