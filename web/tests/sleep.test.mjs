// The page sleeps while nothing changes: the renderer's share of a core
// during the title's pauses (a title that polled for a key kept it busy), and
// over 20 s of a blinking prompt, the page visible; and what a blinking
// cursor draws, which holds whatever the machine's load.
//
// Environment: as helpers.mjs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { session, startBrowser, stopBrowser, shown, rendererShare } from './helpers.mjs';

let page;

// Every drawing call on a canvas, with the rectangle it touches (in the
// canvas's pixels) and when; and every animation frame the page asks for.
function recordDraws() {
  window.__draws = [];
  window.__frameRequests = 0;
  const proto = CanvasRenderingContext2D.prototype;
  const wrap = (name, rect) => {
    const original = proto[name];
    proto[name] = function (...args) {
      window.__draws.push({ name, at: performance.now(), ...rect(args) });
      return original.apply(this, args);
    };
  };
  const whole = () => ({ x: 0, y: 0, w: Infinity, h: Infinity });
  wrap('fillRect', ([x, y, w, h]) => ({ x, y, w, h }));
  wrap('clearRect', ([x, y, w, h]) => ({ x, y, w, h }));
  wrap('strokeRect', ([x, y, w, h]) => ({ x, y, w, h }));
  wrap('putImageData', ([image, dx, dy, x = 0, y = 0, w = image.width, h = image.height]) =>
    ({ x: dx + x, y: dy + y, w, h }));
  for (const name of ['drawImage', 'fillText', 'strokeText', 'fill', 'stroke']) wrap(name, whole);
  const request = window.requestAnimationFrame;
  window.requestAnimationFrame = (callback) => {
    window.__frameRequests++;
    return request.call(window, callback);
  };
}

before(async () => {
  page = await startBrowser();
  await page.context().addInitScript(recordDraws);
  await page.goto(session.url);
});

after(stopBrowser);

const percent = (share) => `${(share * 100).toFixed(2)} %`;

test('the renderer sleeps through the title\'s pauses', async (t) => {
  assert.equal(await page.evaluate(() => document.visibilityState), 'visible');
  await shown('╔════ ║     ╔════');  // the logo: a pause of 3 s, a flash, then one of 4 s for a key
  // What the page does is counted; the renderer's share of a core is only
  // reported, since it follows the machine's load as much as the page.
  const before = await page.evaluate(() => {
    window.__frameRequests = 0;
    return QuizPage.state().frames;
  });
  const title = await rendererShare(6500);
  const { framesShown, frameRequests, animations } = await page.evaluate((frames) => ({
    framesShown: QuizPage.state().frames - frames, frameRequests: window.__frameRequests,
    animations: document.getAnimations().length,
  }), before);
  t.diagnostic(`renderer during the title's pauses (6.5 s): ${percent(title)}; ${framesShown} frames shown`);
  assert.ok(framesShown <= 6, `${framesShown} frames shown in the title's pauses: the page does not sleep`);
  assert.equal(frameRequests, 0, 'the page asked for no animation frame');
  assert.equal(animations, 0, 'no animation runs');
});

// VGA's cursor changes phase every 8 frames of 70 Hz.
const BLINK_TICK_MS = 8000 / 70;

test('at a prompt only the cursor\'s cell is drawn, at the PC\'s rate, and nothing else runs', async (t) => {
  await shown('How many players? (1-4):');
  await page.waitForFunction(() => QuizPage.state().expected !== 'none');
  const span = await page.evaluate(async () => {
    const frames = QuizPage.state().frames;
    window.__draws = [];
    window.__frameRequests = 0;
    const from = performance.now();
    await new Promise((resolve) => setTimeout(resolve, 2000));
    return { ms: performance.now() - from, framesShown: QuizPage.state().frames - frames };
  });
  const { draws, frameRequests, cursor, animations } = await page.evaluate(() => ({
    draws: window.__draws, frameRequests: window.__frameRequests, cursor: QuizPage.state().cursor,
    animations: document.getAnimations().length,
  }));
  t.diagnostic(`${draws.length} draws in ${span.ms.toFixed(0)} ms, each ${JSON.stringify(draws[0])}`);
  assert.equal(span.framesShown, 0, 'the program drew nothing new while it waited');
  assert.ok(cursor.shown && cursor.w > 0 && cursor.h > 0, 'the prompt shows its cursor');
  const outside = draws.filter((d) => d.x < cursor.x || d.y < cursor.y ||
    d.x + d.w > cursor.x + cursor.w || d.y + d.h > cursor.y + cursor.h);
  assert.deepEqual(outside, [], 'every draw lies inside the cursor\'s box');
  const phases = span.ms / BLINK_TICK_MS;
  assert.ok(draws.length <= Math.ceil(phases) + 1, `${draws.length} draws in ${span.ms} ms: more than one a phase`);
  assert.ok(draws.length >= Math.floor(phases / 2), `${draws.length} draws in ${span.ms} ms: the cursor hardly blinks`);
  // Shown and hidden in turn: a box of the cursor's colour, then the picture under it.
  for (const [i, d] of draws.entries()) {
    if (i > 0) assert.notEqual(d.name, draws[i - 1].name, 'each draw changes the phase');
  }
  assert.equal(frameRequests, 0, 'the page asked for no animation frame');
  assert.equal(animations, 0, 'no animation runs');
  // The share of a core that leaves is reported, not held to a figure: the
  // machine's load decides it, while the checks above hold what the page does.
  const prompt = await rendererShare(20000);
  t.diagnostic(`renderer at a prompt, its cursor blinking (20 s): ${percent(prompt)}`);
});
