// How fast the page starts and how much it weighs: the first frame of the
// game after N cold loads (a new browser context each, nothing cached), and
// the site's files gzipped, as a host serving them compressed sends them.
//
// usage: node web/tools/cold_start.mjs [--compressed] [LOADS]
// (after web/build; as web/tests/helpers.mjs for the environment). The site
// is served as the browser tests serve it (python's http.server, nothing
// compressed), or with --compressed as a host should (serve_compressed.mjs).
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { site, session, startBrowser, stopBrowser } from '../tests/helpers.mjs';
import { serveCompressed } from './serve_compressed.mjs';

const compressed = process.argv.includes('--compressed');
const loads = Number(process.argv.slice(2).find((a) => /^\d+$/.test(a)) || 10);

// Every file of the site (fflate and the licences too, which a visit that opens no zip never loads).
let gzipped = 0;
for (const name of fs.readdirSync(site)) {
  const bytes = zlib.gzipSync(fs.readFileSync(path.join(site, name)), { level: 9 }).length;
  gzipped += bytes;
  console.log(`${name.padEnd(28)} ${String(bytes).padStart(9)} bytes gzipped`);
}
console.log(`the site: ${gzipped} bytes gzipped`);

await startBrowser();
let served = null;
if (compressed) {
  served = await serveCompressed(site, 0);
  session.url = served.url;
}
const firstFrames = [];
for (let i = 0; i < loads; i++) {
  const context = await session.browser.newContext({ viewport: { width: 1500, height: 950 } });
  const page = await context.newPage();
  await page.goto(session.url);
  const ms = await page.waitForFunction(() => QuizPage.state().firstFrameMs).then((h) => h.jsonValue());
  firstFrames.push(Math.round(ms));
  await context.close();
}
await stopBrowser();
served?.server.close();
const sorted = [...firstFrames].sort((x, y) => x - y);
const median = (sorted[(loads - 1) >> 1] + sorted[loads >> 1]) / 2;
console.log(`first frame, ${loads} cold loads${compressed ? ', served compressed' : ''}: median ${median} ms, range ${sorted[0]}-${sorted.at(-1)} ms (${firstFrames.join(', ')})`);
