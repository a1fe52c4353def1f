// How fast the page starts and how much it weighs: the first frame of the
// game after N cold loads (a new browser context each, nothing cached), and
// the site's files gzipped, as a host serving them compressed sends them.
//
// usage: node web/tools/cold_start.mjs [LOADS]   (after web/build; as web/tests/helpers.mjs for the environment)
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { site, session, startBrowser, stopBrowser } from '../tests/helpers.mjs';

const loads = Number(process.argv[2] || 10);

// What the page loads on a visit that opens no zip: every file but fflate and the licences.
let gzipped = 0;
for (const name of fs.readdirSync(site)) {
  const bytes = zlib.gzipSync(fs.readFileSync(path.join(site, name)), { level: 9 }).length;
  gzipped += bytes;
  console.log(`${name.padEnd(28)} ${String(bytes).padStart(9)} bytes gzipped`);
}
console.log(`the site: ${gzipped} bytes gzipped`);

await startBrowser();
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
const sorted = [...firstFrames].sort((x, y) => x - y);
const median = (sorted[(loads - 1) >> 1] + sorted[loads >> 1]) / 2;
console.log(`first frame, ${loads} cold loads: median ${median} ms, range ${sorted[0]}-${sorted.at(-1)} ms (${firstFrames.join(', ')})`);
