// How fast the page starts and how much it weighs: the first frame of the
// game after N cold loads (a new browser context each, nothing cached), and
// the site's files gzipped, as a host serving them compressed sends them.
//
// usage: node web/tools/cold_start.mjs [--compressed] [--browser-ui] [LOADS]
// (after web/build; as web/tests/helpers.mjs for the environment). The site
// is served as the browser tests serve it (python's http.server, nothing
// compressed), or with --compressed as a host should (serve_compressed.mjs).
//
// Each new context is a new window of the browser, and chromium builds its
// address bar's drop-down (two pages of its own, more than a second of
// processor time) for each new window, just as the page loads: on two cores
// that measures the browser's window more than the page. A player's browser
// built it when its window opened, so it is left out unless --browser-ui.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { site, session, startBrowser, stopBrowser } from '../tests/helpers.mjs';
import { serveCompressed } from './serve_compressed.mjs';

const compressed = process.argv.includes('--compressed');
const browserUi = process.argv.includes('--browser-ui');
const loads = Number(process.argv.slice(2).find((a) => /^\d+$/.test(a)) || 10);

// Every file of the site (fflate and the licences too, which a visit that opens no zip never loads).
let gzipped = 0;
// The catalogs in locale/ are left out: an English visit loads none.
for (const name of fs.readdirSync(site).filter((n) => fs.statSync(path.join(site, n)).isFile())) {
  const bytes = zlib.gzipSync(fs.readFileSync(path.join(site, name)), { level: 9 }).length;
  gzipped += bytes;
  console.log(`${name.padEnd(28)} ${String(bytes).padStart(9)} bytes gzipped`);
}
console.log(`the site: ${gzipped} bytes gzipped`);

await startBrowser({}, browserUi ? [] : ['--disable-features=WebUIOmniboxPopup,WebUIOmniboxAimPopup']);
let served = null;
if (compressed) {
  served = await serveCompressed(site, 0);
  session.url = served.url;
}
const firstFrames = [];
const firstWords = [];
for (let i = 0; i < loads; i++) {
  const context = await session.browser.newContext({ viewport: { width: 1500, height: 950 } });
  const page = await context.newPage();
  await page.goto(session.url);
  const ms = await page.waitForFunction(() => QuizPage.state().firstFrameMs).then((h) => h.jsonValue());
  firstFrames.push(Math.round(ms));
  // The first frame is the program's blank screen; its first words (the set's
  // title) follow once it holds its files, seen at the next animation frame.
  const words = await page.waitForFunction(() => QuizPage.screen()?.text.some((row) => row.trim()) && performance.now(),
                                           null, { polling: 'raf' }).then((h) => h.jsonValue());
  firstWords.push(Math.round(words));
  await context.close();
}
await stopBrowser();
served?.server.close();
const how = `${loads} cold loads${compressed ? ', served compressed' : ''}${browserUi ? ', with the browser\'s drop-down' : ''}`;
for (const [what, times] of [['first frame', firstFrames], ['first words', firstWords]]) {
  const sorted = [...times].sort((x, y) => x - y);
  const median = (sorted[(loads - 1) >> 1] + sorted[loads >> 1]) / 2;
  console.log(`${what}, ${how}: median ${median} ms, range ${sorted[0]}-${sorted.at(-1)} ms (${times.join(', ')})`);
}
