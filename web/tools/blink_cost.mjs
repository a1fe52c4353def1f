// What a blinking cursor costs the browser, against the least any page can
// pay for one: the renderer's share of a core over 20 s at the game's first
// prompt ("How many players?"), and on a bare black page that blinks one
// cursor-sized block at the same rate (VGA's, 8 frames of 70 Hz a phase), and
// on the bare page still. The three are measured in turn, one page open at a
// time, ROUNDS times; the medians are printed.
//
// usage: node web/tools/blink_cost.mjs [ROUNDS]   (after web/build; as
// web/tests/helpers.mjs for the environment)
import { session, startBrowser, stopBrowser, shown, rendererShare } from '../tests/helpers.mjs';

const rounds = Number(process.argv[2] || 3);
const SPAN_MS = 20000;
const bare = (blink) => `<body style="margin:0;background:#000">
<div id="c" style="position:absolute;left:396px;top:48px;width:9px;height:8px;background:#aaa"></div>
<script>${blink ? `let on = true;
setInterval(() => { on = !on; c.style.visibility = on ? 'visible' : 'hidden'; }, 8000 / 70);` : ''}</script></body>`;

async function measure(open) {
  const context = await session.browser.newContext({ viewport: { width: 1500, height: 950 } });
  const page = await context.newPage();
  await open(page);
  await page.waitForTimeout(1000);
  const share = await rendererShare(SPAN_MS);
  await context.close();
  return share;
}

const cases = {
  'the game at its prompt': async (page) => {
    await page.goto(session.url);
    await shown('How many players? (1-4):', 60000, page);
  },
  'a bare page blinking one block': (page) => page.setContent(bare(true)),
  'the bare page still': (page) => page.setContent(bare(false)),
};

await startBrowser();
await session.page.context().close();
const shares = Object.fromEntries(Object.keys(cases).map((name) => [name, []]));
for (let i = 0; i < rounds; i++) {
  for (const [name, open] of Object.entries(cases)) shares[name].push(await measure(open));
}
await stopBrowser();
const percent = (x) => `${(x * 100).toFixed(2)} %`;
for (const [name, list] of Object.entries(shares)) {
  const sorted = [...list].sort((x, y) => x - y);
  console.log(`${name.padEnd(32)} median ${percent(sorted[(sorted.length - 1) >> 1])} (${list.map(percent).join(', ')})`);
}
