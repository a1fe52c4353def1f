// The page in every language on a phone held upright (320 x 568): the bar
// and every set of touch keys the game may ask for, each control whole (its
// label not cut) and on screen, nothing wider than the window; the words
// panel keeps the points left and the prompt in view below a long question;
// the focus frame lies outside the picture. Then the browser's own language
// picks the page's, and a tab's choice in the bar outlives its reloads; the
// page's words, put in place once the catalog has come, hardly move it.
//
// Environment: as helpers.mjs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { session, startBrowser, stopBrowser, shown } from './helpers.mjs';

const PHONE = { viewport: { width: 320, height: 568 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const KINDS = ['any_key', 'player_count', 'name', 'yes_no', 'turn', 'answer', 'after_miss'];

before(async () => {
  await startBrowser();
});
after(stopBrowser);

// A page on a phone in the language given (this tab's choice, as the bar keeps it).
async function phoneIn(code, options = {}) {
  const context = await session.browser.newContext({ ...PHONE, ...options });
  if (code) await context.addInitScript((c) => sessionStorage.setItem('quizwheel.language', c), code);
  const page = await context.newPage();
  page.on('pageerror', (e) => console.log(`page error: ${e.message}`));
  await page.goto(session.url);
  await page.waitForFunction(() => QuizPage.state().running);
  return page;
}

// Every control that shows, for each kind of input the touch bar offers:
// what is cut or off screen, and how wide the page is. Measured in one task,
// so the game's own next wait cannot change the bar meanwhile.
const misfits = (page) => page.evaluate((kinds) => {
  const found = [];
  const shows = (e) => e.checkVisibility() && e.getBoundingClientRect().width > 1;
  const check = (what) => {
    for (const e of document.querySelectorAll('#bar button, #bar select, #touch button, #touch input, #again')) {
      if (!shows(e)) continue;
      const r = e.getBoundingClientRect();
      const name = `${what}: "${e.textContent || e.getAttribute('aria-label') || e.id}"`;
      if (r.left < -0.5 || r.right > innerWidth + 0.5 || r.top < -0.5) found.push(`${name} is off screen (${r.left}-${r.right})`);
      if (e.tagName === 'BUTTON' && (e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1)) {
        found.push(`${name} is cut (${e.scrollWidth} x ${e.scrollHeight} in ${e.clientWidth} x ${e.clientHeight})`);
      }
    }
    if (document.documentElement.scrollWidth > innerWidth) {
      found.push(`${what}: the page is ${document.documentElement.scrollWidth} px wide`);
    }
  };
  const was = QuizPage.state().expected;
  for (const kind of kinds) {
    QuizPage.expectInput(kind);
    check(kind);
  }
  QuizPage.expectInput(was);
  return found;
}, KINDS);

// Whether the words panel shows the points left and the prompt whole below a
// question of three long lines and four long answers.
const nowInView = (page) => page.evaluate(() => {
  const long = 'Which of these words has the most letters of all, when written out in full';
  QuizWords.show([{ kind: 'category', text: 'Category: LITERATURE' },
                  { kind: 'question', text: `${long} ${long} ${long}?` },
                  ...'ABCD'.split('').map((l) => ({ kind: 'answer', text: `${l}. ${long}` })),
                  { kind: 'left', text: '70 points left' },
                  { kind: 'message', text: 'ANNA, select answer A, B, C, or D.' }]);
  const panel = document.getElementById('words').getBoundingClientRect();
  return ['left', 'message'].map((kind) => {
    const r = document.querySelector(`#words .${kind}`).getBoundingClientRect();
    return r.top >= panel.top && r.bottom <= panel.bottom + 0.5 && r.bottom <= innerHeight;
  });
});

test('the page fits a phone in every language: every control whole and on screen', async (t) => {
  const codes = await (await phoneIn(null)).evaluate(() => [...document.getElementById('language').options].map((o) => o.value));
  assert.ok(codes.length >= 18, `${codes.length} languages`);
  const wrong = [];
  for (const code of codes) {
    const page = await phoneIn(code);
    assert.equal(await page.evaluate(() => document.documentElement.lang), code);
    wrong.push(...(await misfits(page)).map((m) => `${code} ${m}`));
    if (code === 'en') {
      assert.deepEqual(await nowInView(page), [true, true], 'the points left and the prompt are in view');
      // The focus frame (3 px) around the picture, not on it: the stage leaves it room.
      const room = await page.evaluate(() => {
        const screen = document.getElementById('screen').getBoundingClientRect();
        const stage = document.getElementById('stage').getBoundingClientRect();
        return Math.min(screen.left - stage.left, stage.right - screen.right, screen.top - stage.top, stage.bottom - screen.bottom);
      });
      assert.ok(room >= 3 - 0.01, `the focus frame has ${room} px beside the picture`);
    }
    await page.context().close();
  }
  t.diagnostic(`${codes.length} languages, ${KINDS.length} sets of touch keys each`);
  assert.deepEqual(wrong, []);
});

test("the browser's languages pick the page's; the bar's choice stays with its tab", async () => {
  const page = await phoneIn(null, { locale: 'de-AT' });
  assert.equal(await page.evaluate(() => QuizPage.language()), 'de');
  assert.equal(await page.textContent('#open'), 'Spiel öffnen');
  assert.equal(await page.getAttribute('#mute', 'aria-pressed'), 'true');
  await Promise.all([page.waitForEvent('load'), page.selectOption('#language', 'pl')]);
  await page.waitForFunction(() => QuizPage.state().running);
  assert.equal(await page.textContent('#open'), 'Otwórz grę');
  await page.reload();
  await page.waitForFunction(() => QuizPage.state().running);
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'pl');
  // A new tab follows the browser again.
  const other = await page.context().newPage();
  await other.goto(session.url);
  await other.waitForFunction(() => QuizPage.state().running);
  assert.equal(await other.evaluate(() => QuizPage.language()), 'de');
  // The demo's page (437) lacks Polish letters: the game itself stays English.
  await shown('DEMO QUIZ', 60000, page);
  await page.context().close();
});

test("the page's words in another language hardly move it as they come", async (t) => {
  for (const locale of ['de-DE', 'el-GR']) {
    const context = await session.browser.newContext({ viewport: { width: 1350, height: 940 }, locale });
    await context.addInitScript(() => {
      window.__shifts = [];
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) if (!e.hadRecentInput) window.__shifts.push(e.value);
      }).observe({ type: 'layout-shift', buffered: true });
    });
    const page = await context.newPage();
    await page.goto(session.url);
    await shown('DEMO QUIZ', 60000, page);
    await page.waitForFunction(() => document.documentElement.lang !== 'en');
    await page.waitForTimeout(1000);
    const total = (await page.evaluate(() => window.__shifts)).reduce((a, b) => a + b, 0);
    t.diagnostic(`${locale}: layout shift ${total.toFixed(4)}`);
    assert.ok(total < 0.05, `${locale}: layout shift ${total}`);
    await context.close();
  }
});
