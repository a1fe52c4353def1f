// Serves the built site as a host that follows the README does: every file
// gzipped, .wasm as application/wasm, on 127.0.0.1 only. For measuring the
// page as a player's browser gets it (Lighthouse, cold starts).
//
// usage: node web/tools/serve_compressed.mjs [PORT] [SITE]   (default 8081, build-web/site)
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const port = Number(process.argv[2] || 8081);
const site = process.argv[3] || path.join(here, '..', '..', 'build-web', 'site');
const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.txt': 'text/plain; charset=utf-8',
};

// Each file compressed once, as a host's cache would keep it.
const files = new Map();
for (const name of fs.readdirSync(site)) {
  const bytes = fs.readFileSync(path.join(site, name));
  files.set(`/${name}`, { type: TYPES[path.extname(name)] || 'application/octet-stream', bytes,
                          gzipped: zlib.gzipSync(bytes, { level: 9 }) });
}

http.createServer((request, response) => {
  const wanted = new URL(request.url, 'http://localhost').pathname;
  const file = files.get(wanted === '/' ? '/index.html' : wanted);
  if (!file) {
    response.writeHead(404).end('not found');
    return;
  }
  const gzip = /\bgzip\b/.test(request.headers['accept-encoding'] || '');
  const body = gzip ? file.gzipped : file.bytes;
  response.writeHead(200, { 'Content-Type': file.type, 'Content-Length': body.length, 'Cache-Control': 'no-cache',
                            Vary: 'Accept-Encoding', ...(gzip ? { 'Content-Encoding': 'gzip' } : {}) });
  response.end(request.method === 'HEAD' ? undefined : body);
}).listen(port, '127.0.0.1', () => console.log(`Serving ${site} gzipped on http://127.0.0.1:${port}/`));
