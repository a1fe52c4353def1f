// Serves the built site as a host that follows the README does: every file
// compressed (Brotli where the browser takes it, else gzip), .wasm as
// application/wasm, on 127.0.0.1 only. For measuring the page as a player's
// browser gets it (Lighthouse, cold starts).
//
// usage: node web/tools/serve_compressed.mjs [PORT] [SITE]   (default 8081, build-web/site)
// cold_start.mjs --compressed serves the site through serveCompressed.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const builtSite = path.join(here, '..', '..', 'build-web', 'site');
const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm', '.mo': 'application/octet-stream', '.data': 'application/octet-stream', '.txt': 'text/plain; charset=utf-8',
};

// Each file compressed once, as a host's cache keeps it (those in folders too: locale/).
function compressedFiles(site) {
  const files = new Map();
  for (const name of fs.readdirSync(site, { recursive: true })) {
    if (!fs.statSync(path.join(site, name)).isFile()) continue;
    const bytes = fs.readFileSync(path.join(site, name));
    files.set(`/${name}`, {
      type: TYPES[path.extname(name)] || 'application/octet-stream', bytes,
      gzip: zlib.gzipSync(bytes, { level: 9 }),
      br: zlib.brotliCompressSync(bytes, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }),
    });
  }
  return files;
}

// Serves site on 127.0.0.1:port (0: any free port); resolves to its address once it listens.
export function serveCompressed(site, port) {
  const files = compressedFiles(site);
  const server = http.createServer((request, response) => {
    const wanted = new URL(request.url, 'http://localhost').pathname;
    const file = files.get(wanted === '/' ? '/index.html' : wanted);
    if (!file) {
      response.writeHead(404).end('not found');
      return;
    }
    const accepted = request.headers['accept-encoding'] || '';
    const encoding = ['br', 'gzip'].find((e) => new RegExp(`\\b${e}\\b`).test(accepted));
    const body = encoding ? file[encoding] : file.bytes;
    response.writeHead(200, { 'Content-Type': file.type, 'Content-Length': body.length, 'Cache-Control': 'no-cache',
                              Vary: 'Accept-Encoding', ...(encoding ? { 'Content-Encoding': encoding } : {}) });
    response.end(request.method === 'HEAD' ? undefined : body);
  });
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () =>
    resolve({ server, url: `http://127.0.0.1:${server.address().port}/` })));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const site = process.argv[3] || builtSite;
  const { url } = await serveCompressed(site, Number(process.argv[2] || 8081));
  console.log(`Serving ${site} compressed on ${url}`);
}
