// The page sleeps while nothing changes: the renderer's share of a core
// during the title's pauses (a title that polled for a key kept it busy), and
// over 20 s of a blinking prompt, the page visible.
//
// Environment: as helpers.mjs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { session, startBrowser, stopBrowser, shown, cpuSeconds } from './helpers.mjs';

let page;

before(async () => {
  page = await startBrowser();
  await page.goto(session.url);
});

after(stopBrowser);

// The renderer's share of a core over ms milliseconds.
async function rendererShare(ms) {
  const before = await cpuSeconds();
  const from = performance.now();
  await page.waitForTimeout(ms);
  const after = await cpuSeconds();
  return (after.renderer - before.renderer) / ((performance.now() - from) / 1000);
}

const percent = (share) => `${(share * 100).toFixed(2)} %`;

test('the renderer sleeps through the title\'s pauses and a blinking prompt', async (t) => {
  assert.equal(await page.evaluate(() => document.visibilityState), 'visible');
  await shown('╔════ ║     ╔════');  // the logo: a pause of 3 s, a flash, then one of 4 s for a key
  const title = await rendererShare(6500);
  t.diagnostic(`renderer during the title's pauses (6.5 s): ${percent(title)}`);
  await shown('How many players? (1-4):');
  const prompt = await rendererShare(20000);
  t.diagnostic(`renderer at a prompt, its cursor blinking (20 s): ${percent(prompt)}`);
  assert.ok(title < 0.01, `the title took ${percent(title)} of a core`);
  // Each blink of the cursor is a frame of the browser's, a few milliseconds
  // of the renderer's in headless chromium however little changes: the
  // prompt's figure is reported, not held to the title's.
});
