// What the phone page costs: its size gzipped, as the room serves it (and the
// big screen's, beside it), and its first paint on a phone profile (chromium,
// 390 x 844, touch, 3 device pixels a CSS pixel): N cold loads, each in a
// new browser context (nothing cached), from the stand-in host on 127.0.0.1.
//
// usage: ROOM_HOST_PROBE=build/tests/room_host_probe node tests/room_e2e/tools/phone_cost.mjs [LOADS]
import zlib from 'node:zlib';
import { startBrowser, startProbe } from '../helpers.mjs';

const loads = Number(process.argv[2] || 9);
const host = await startProbe();
for (const page of ['/', '/screen']) {
  const bytes = Buffer.from(await (await fetch(`http://127.0.0.1:${host.port}${page}`)).arrayBuffer());
  console.log(`${page.padEnd(8)} ${bytes.length} bytes, ${zlib.gzipSync(bytes, { level: 9 }).length} bytes gzipped`);
}

const browser = await startBrowser();
const paints = [];
for (let i = 0; i < loads; i++) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true,
                                             deviceScaleFactor: 3 });
  const page = await context.newPage();
  await page.goto(host.url);
  const ms = await page.waitForFunction(() => performance.getEntriesByName('first-contentful-paint')[0]?.startTime)
    .then((h) => h.jsonValue());
  paints.push(Math.round(ms));
  await context.close();
}
await browser.close();
host.stop();
const sorted = [...paints].sort((x, y) => x - y);
const median = (sorted[(loads - 1) >> 1] + sorted[loads >> 1]) / 2;
console.log(`first contentful paint, ${loads} cold loads at 390 x 844: median ${median} ms, ` +
            `range ${sorted[0]}-${sorted.at(-1)} ms (${paints.join(', ')})`);
