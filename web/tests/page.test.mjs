// The page around the game: its stylesheet read back whole, a page that
// holds still while it loads, a phone held upright that shows the screen's
// words in large type, every control in reach of a finger on a narrow phone,
// the keyboard's way round the page, and axe-core's accessibility rules.
//
// Environment: as helpers.mjs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import {
  session, site, startBrowser, stopBrowser, screenText, shown, press, answer, onePlayer, quitToWinner, rightAnswer,
} from './helpers.mjs';

const axeSource = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

let desktop;

before(async () => {
  desktop = await startBrowser();
});

after(stopBrowser);

async function phone(viewport, init) {
  const context = await session.browser.newContext({ viewport, deviceScaleFactor: 3, hasTouch: true, isMobile: true });
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  page.on('pageerror', (e) => console.log(`page error: ${e.message}`));
  await page.goto(session.url);
  return page;
}

// The file's rules as "@media (...) > selector" paths, by its braces.
function rulesInFile(text) {
  const found = [];
  const open = [];
  let start = 0;
  const source = text.replace(/\/\*[\s\S]*?\*\//g, (c) => ' '.repeat(c.length));
  for (let i = 0; i < source.length; i++) {
    if (source[i] === '{') {
      const head = source.slice(start, i).trim().replace(/\s+/g, ' ');
      open.push(head);
      if (!head.startsWith('@')) found.push(open.join(' > '));
      start = i + 1;
    } else if (source[i] === '}') {
      assert.ok(open.length > 0, `a } closes nothing at ${i}`);
      open.pop();
      start = i + 1;
    } else if (source[i] === ';' && open.length && !open[open.length - 1].startsWith('@')) {
      start = i + 1;
    }
  }
  assert.deepEqual(open, [], 'every { in the stylesheet is closed');
  return found;
}

test('the stylesheet arrives whole: every rule of the file, in its place', async () => {
  await desktop.goto(session.url);
  const inFile = rulesInFile(fs.readFileSync(path.join(site, 'page.css'), 'utf8'));
  const arrived = await desktop.evaluate(() => {
    const found = [];
    const walk = (rules, within) => {
      for (const rule of rules) {
        if (rule.selectorText !== undefined) found.push([...within, rule.selectorText].join(' > '));
        else if (rule.cssRules) walk(rule.cssRules, [...within, `@media ${rule.conditionText}`]);
      }
    };
    const sheet = [...document.styleSheets].find((s) => s.href && s.href.endsWith('page.css'));
    walk(sheet.cssRules, []);
    return found;
  });
  // The browser writes selectors and conditions in its own spacing.
  const same = (s) => s.replace(/\s*([,>()])\s*/g, '$1').replace(/\s+/g, ' ');
  assert.deepEqual(arrived.map(same), inFile.map(same));
  assert.ok(inFile.includes('@media (max-width: 760px) > #bar'), 'the narrow windows\' rules are read');
});

// The layout shifts while the page loads and the title is drawn, with the
// sum of their scores (each shift counted, not only the worst window).
function recordShifts() {
  window.__shifts = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) if (!e.hadRecentInput) window.__shifts.push(e.value);
  }).observe({ type: 'layout-shift', buffered: true });
}

test('the page holds still while it loads, on a desktop and on a phone', async (t) => {
  const desktopContext = await session.browser.newContext({ viewport: { width: 1350, height: 940 } });
  await desktopContext.addInitScript(recordShifts);
  const pages = [['desktop', await desktopContext.newPage()], ['phone', await phone({ width: 390, height: 844 }, recordShifts)]];
  for (const [what, page] of pages) {
    if (what === 'desktop') await page.goto(session.url);
    await shown('DEMO QUIZ', 60000, page);
    await page.waitForTimeout(1000);
    const shifts = await page.evaluate(() => window.__shifts);
    const total = shifts.reduce((a, b) => a + b, 0);
    t.diagnostic(`${what}: ${shifts.length} layout shifts, ${total.toFixed(4)} in all`);
    assert.ok(total < 0.05, `${what}: layout shift ${total}`);
    await page.context().close();
  }
});

// Every control's box, and whether a finger can use it (44 x 44 CSS px at
// the least) and it is in the window.
const controls = (page) => page.evaluate(() => [...document.querySelectorAll('button, select, input:not([type=file])')]
  .filter((e) => e.checkVisibility())
  .map((e) => {
    const box = e.getBoundingClientRect();
    return { name: e.id || e.getAttribute('aria-label') || e.textContent, left: box.left, right: box.right,
             top: box.top, bottom: box.bottom, width: box.width, height: box.height };
  }));

function assertReachable(list, width, height, what) {
  assert.ok(list.length > 0, what);
  for (const c of list) {
    assert.ok(c.width >= 44 && c.height >= 44, `${what}: ${c.name} is ${c.width} x ${c.height}`);
    assert.ok(c.left >= 0 && c.right <= width + 0.5 && c.top >= 0 && c.bottom <= height + 0.5,
              `${what}: ${c.name} is not in the window: ${JSON.stringify(c)}`);
  }
}

const noSidewaysScroll = async (page, what) => assert.ok(
  await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth), `${what}: the page scrolls sideways`);

// The large type's lines with their size, and whether each is whole in the panel.
const words = (page) => page.evaluate(() => {
  const panel = document.getElementById('words');
  const box = panel.getBoundingClientRect();
  return {
    shown: panel.checkVisibility(),
    top: box.top,
    bottom: box.bottom,
    whole: [panel, ...panel.children].every((part) => part.scrollHeight <= part.clientHeight + 1),
    lines: [...panel.querySelectorAll('p')].map((p) => ({
      kind: p.className, text: p.textContent, px: parseFloat(getComputedStyle(p).fontSize),
      whole: p.scrollWidth <= p.clientWidth + 1,
    })),
  };
});

for (const viewport of [{ width: 360, height: 640 }, { width: 390, height: 844 }]) {
  const what = `${viewport.width} x ${viewport.height}`;
  test(`a phone held upright, ${what}: the screen's words in large type, every control in reach`, async (t) => {
    const page = await phone(viewport);
    session.page = page;
    await shown('How many players? (1-4):');
    assertReachable(await controls(page), viewport.width, viewport.height, `${what}, how many players`);
    await onePlayer('Pia', page);
    await shown('Your turn, Pia.  Press any key.');
    await press('Space', page);
    await shown('Press any key to stop the spinner.');
    await press('Space', page);
    await shown('select answer A, B, C, or D.');
    await page.waitForFunction(() => document.querySelectorAll('#words .answer').length === 4);
    const w = await words(page);
    t.diagnostic(`${what}: ${JSON.stringify(w.lines.map((l) => [l.kind, l.px]))}`);
    const screen = (await screenText(page)).split('\n');
    const kinds = w.lines.map((l) => l.kind);
    assert.deepEqual(kinds.filter((k) => k !== 'left'), ['category', 'question', 'answer', 'answer', 'answer', 'answer', 'message']);
    assert.deepEqual(w.lines.filter((l) => l.kind === 'answer').map((l) => l.text),
                     screen.slice(12, 16).map((r) => r.slice(19, 58).trim()));
    assert.ok(w.lines.find((l) => l.kind === 'question').text.startsWith(screen[6].slice(18, 58).trim()));
    for (const l of w.lines.filter((x) => ['question', 'answer'].includes(x.kind))) {
      assert.ok(l.px >= 16, `${l.text} at ${l.px} px`);
    }
    assert.ok(w.shown && w.whole && w.lines.every((l) => l.whole), `${what}: the words are cut off`);
    const box = await page.evaluate(() => ['screen', 'touch'].map((id) => document.getElementById(id).getBoundingClientRect().toJSON()));
    assert.ok(box[0].bottom <= w.top + 0.5 && w.bottom <= box[1].top + 0.5, `${what}: the words lie between the screen and the keys`);
    assertReachable(await controls(page), viewport.width, viewport.height, `${what}, an answer`);
    await noSidewaysScroll(page, what);

    await press(await rightAnswer(), page);
    await quitToWinner('Pia', page);
    await press('Space', page);
    await shown('THE ALL-TIME CHAMPIONS:');
    await page.waitForFunction(() => QuizPage.state().expected === 'any_key');
    await press('Space', page);
    await page.waitForSelector('#again', { state: 'visible' });
    assertReachable(await controls(page), viewport.width, viewport.height, `${what}, the end`);
    await page.context().close();
    session.page = desktop;
  });
}

test('a phone 320 px wide: the keys for how many players, and the bar, all in view', async () => {
  const page = await phone({ width: 320, height: 568 });
  session.page = page;
  await shown('How many players? (1-4):');
  await page.waitForFunction(() => document.querySelectorAll('#touch-keys button').length === 6);
  assertReachable(await controls(page), 320, 568, '320 x 568');
  await noSidewaysScroll(page, '320 x 568');
  await page.context().close();
  session.page = desktop;
});

test('the keyboard reaches every control and the footer\'s links, and comes back to the game', async () => {
  await desktop.goto(session.url);
  await shown('DEMO QUIZ');
  await desktop.waitForFunction(() => !document.getElementById('sets').disabled);
  const focused = () => desktop.evaluate(() => {
    const e = document.activeElement;
    return e.id || e.textContent;
  });
  const ring = () => desktop.evaluate(() => {
    const s = getComputedStyle(document.getElementById('screen'));
    return s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) >= 2;
  });
  assert.equal(await focused(), 'screen');
  assert.ok(await ring(), 'the game screen shows that it has the focus');
  await press('Control+Alt+b');
  assert.equal(await focused(), 'sets');
  const reached = [];
  for (let i = 0; i < 12 && (await focused()) !== 'screen'; i++) {
    await press('Tab');
    reached.push(await focused());
  }
  assert.deepEqual(reached, ['open', 'download', 'remove', 'demo', 'mute', 'fullscreen', 'language', 'font', 'fflate',
                             'screen']);
  assert.ok(await ring());
  await press('Control+Alt+b');
  assert.equal(await focused(), 'sets');
  await press('Escape');
  assert.equal(await focused(), 'screen');
});

async function axe(page) {
  await page.addScriptTag({ path: axeSource });
  return page.evaluate(async () => (await window.axe.run(document)).violations
    .map((v) => `${v.impact} ${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
}

test('axe-core finds nothing, at any impact, on a desktop and on a phone', async () => {
  await desktop.goto(session.url);
  await shown('DEMO QUIZ');
  assert.deepEqual(await axe(desktop), []);
  assert.equal(await desktop.locator('h1').count(), 1);

  const page = await phone({ width: 390, height: 844 });
  session.page = page;
  await shown('How many players? (1-4):');
  await answer('1', page);
  await shown("Enter the first player's name:");
  assert.deepEqual(await axe(page), []);
  await page.context().close();
  session.page = desktop;
});
