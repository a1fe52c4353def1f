// The page on any screen, by touch, and the page's buttons from the keyboard:
// the screen fits windows from 640 x 480 to 1920 x 1080; a whole game played
// with taps alone on a phone and on a tablet, the names typed as an Android
// soft keyboard types them; the page's keys and the way to its buttons.
//
// Environment: as helpers.mjs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { session, startBrowser, stopBrowser, screenText, shown, press, answer, rightAnswer } from './helpers.mjs';

let desktop;

before(async () => {
  desktop = await startBrowser();
});

after(stopBrowser);

const nextFrames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// The canvas's box and the window's size, in CSS pixels.
const layout = (page) => page.evaluate(() => {
  const box = document.getElementById('screen').getBoundingClientRect();
  return { left: box.left, top: box.top, right: box.right, bottom: box.bottom, width: box.width, height: box.height,
           innerWidth, innerHeight, scrollWidth: document.documentElement.scrollWidth,
           touchTop: document.getElementById('touch')?.getBoundingClientRect().top };
});

// Resizes the window; the layout once the screen has been fitted to it, checked to hold the screen whole.
async function resized(t, page, width, height) {
  await page.setViewportSize({ width, height });
  await nextFrames(page);
  const l = await layout(page);
  const what = `${width} x ${height}`;
  t.diagnostic(`${what}: the screen is ${l.width.toFixed(1)} x ${l.height.toFixed(1)}`);
  assertFits(l, what);
  return l;
}

function assertFits(l, what) {
  const slack = 0.5;
  assert.ok(l.left >= -slack && l.top >= -slack && l.right <= l.innerWidth + slack && l.bottom <= l.innerHeight + slack,
            `${what}: the screen ${JSON.stringify(l)} is cut off`);
  assert.ok(l.scrollWidth <= l.innerWidth, `${what}: the page scrolls sideways`);
  assert.ok(Math.abs(l.width / l.height - 720 / 400) < 0.01, `${what}: the screen is ${l.width} x ${l.height}`);
}

test('the screen fills windows of every size, whole', async (t) => {
  await desktop.goto(session.url);
  await shown('DEMO QUIZ');
  // [width, height, the share of the window's width or height the screen must fill]
  const sizes = [[640, 480, 'either'], [1024, 768, 'width'], [1366, 768, 'height'], [1920, 1080, 'either']];
  for (const [width, height, side] of sizes) {
    const l = await resized(t, desktop, width, height);
    const what = `${width} x ${height}`;
    const filled = { width: l.width / width, height: l.height / height };
    filled.either = Math.max(filled.width, filled.height);
    assert.ok(filled[side] >= 0.85, `${what}: the screen fills ${(filled[side] * 100).toFixed(0)} % of the ${side}`);
  }
  await desktop.setViewportSize({ width: 1500, height: 950 });
});

test('the page\'s keys and its buttons from the keyboard, none of them the game\'s', async () => {
  await desktop.goto(session.url);
  await shown('DEMO QUIZ');
  await press('Space');
  await shown('How many players? (1-4):');
  await answer('1');
  await shown("Enter the first player's name:");
  const muted = () => desktop.getAttribute('#mute', 'aria-pressed');
  const focused = () => desktop.evaluate(() => document.activeElement.id || document.activeElement.tagName);

  const before = await muted();
  await press('Control+Alt+m');
  assert.notEqual(await muted(), before, 'Ctrl+Alt+M switches the sound');
  const [chooser] = await Promise.all([desktop.waitForEvent('filechooser', { timeout: 5000 }), press('Control+Alt+o')]);
  assert.ok(chooser.isMultiple(), 'Ctrl+Alt+O asks for the set\'s files');
  await desktop.keyboard.type('Al');
  await shown("Enter the first player's name: Al ");  // no m, no o

  await press('Control+Alt+b');
  assert.equal(await desktop.evaluate(() => document.activeElement.closest('#bar') !== null), true,
               'Ctrl+Alt+B goes to the buttons');
  for (let i = 0; i < 8 && (await focused()) !== 'mute'; i++) await press('Tab');
  assert.equal(await focused(), 'mute');
  const was = await muted();
  await press('Enter');
  assert.notEqual(await muted(), was, 'Enter works the button');
  await press('Space');
  assert.equal(await muted(), was, 'Space works the button');
  await desktop.waitForTimeout(300);
  assert.match(await screenText(), /Enter the first player's name: Al /, 'the game got neither key');
  assert.equal(await focused(), 'mute');

  await press('Control+Alt+b');
  assert.equal(await focused(), 'screen', 'the same key goes back to the game');
  await press('Control+Alt+b');
  await press('Escape');
  assert.equal(await focused(), 'screen', 'Esc goes back to the game');
  await press('Enter');
  await shown('Would you like the sound on? (Y/N) :');
});

// ---- Touch.

// The labels of the touch bar's buttons as they show now.
const touchButtons = (page) => page.$$eval('#touch-keys button',
  (buttons) => buttons.filter((b) => b.checkVisibility()).map((b) => b.getAttribute('aria-label') || b.textContent));

async function offered(page, labels) {
  try {
    await page.waitForFunction((want) => JSON.stringify([...document.querySelectorAll('#touch-keys button')]
      .map((b) => b.getAttribute('aria-label') || b.textContent)) === JSON.stringify(want), labels, { timeout: 40000 });
  } catch (e) {
    throw new Error(`the bar offers ${JSON.stringify(await touchButtons(page))}, not ${JSON.stringify(labels)}`);
  }
}

const tap = (page, label) => page.locator('#touch-keys').getByRole('button', { name: label, exact: true }).tap();

// Each letter as an Android soft keyboard types it: a keydown that names no
// key, then the text inserted.
async function softKeyboard(page, text) {
  for (const c of text) {
    await page.evaluate(() => document.activeElement.dispatchEvent(
      new KeyboardEvent('keydown', { key: 'Unidentified', keyCode: 229, bubbles: true, cancelable: true })));
    await page.keyboard.insertText(c);
  }
}

async function touchGame(t, device, player) {
  const context = await session.browser.newContext({ ...device, hasTouch: true, isMobile: true });
  const page = await context.newPage();
  page.on('pageerror', (e) => console.log(`page error: ${e.message}`));
  session.page = page;  // the helpers' page
  await page.goto(session.url);
  await shown('DEMO QUIZ');
  await offered(page, ['Go on']);  // the title's last pause
  await tap(page, 'Go on');

  await shown('How many players? (1-4):');
  await offered(page, ['1', '2', '3', '4', 'Backspace', 'Enter']);
  const upright = device.viewport;
  for (const { width, height } of [upright, { width: upright.height, height: upright.width }, upright]) {
    const l = await resized(t, page, width, height);
    assert.ok(l.bottom <= l.touchTop + 0.5, `${width} x ${height}: the screen is above the buttons`);
  }
  await tap(page, '2');
  await tap(page, 'Backspace');
  await tap(page, '1');
  await tap(page, 'Enter');
  await shown("Enter the first player's name:");
  assert.equal(await page.evaluate(() => document.activeElement.id), 'typed', 'the name box has the focus');
  await softKeyboard(page, `${player}x`);
  await page.keyboard.press('Backspace');
  await shown(`Enter the first player's name: ${player} `);
  await offered(page, ['Enter']);
  await tap(page, 'Enter');

  await shown('Would you like the sound on? (Y/N) :');
  await offered(page, ['Yes', 'No']);
  await tap(page, 'No');
  await shown(`Your turn, ${player}.  Press any key.`);
  await offered(page, ['Go on', 'Quit']);
  await tap(page, 'Go on');
  await shown('Press any key to stop the spinner.');
  await offered(page, ['Go on']);
  await tap(page, 'Go on');
  await shown('select answer A, B, C, or D.');
  await offered(page, ['A', 'B', 'C', 'D']);
  const wrong = 'ABCD'.replace(await rightAnswer(), '')[0];
  await tap(page, wrong);
  await shown('Sorry, wrong answer.');
  await offered(page, ['Go on', 'Show the answer']);
  await tap(page, 'Show the answer');
  await shown('Correct answer was');
  await offered(page, ['Go on']);
  await tap(page, 'Go on');

  await shown(`Your turn, ${player}.`);
  await offered(page, ['Go on', 'Quit']);
  await tap(page, 'Quit');
  await shown('Would you like to quit now? (Y/N) :');
  await tap(page, 'Yes');
  await shown('THE WINNER IS');
  await tap(page, 'Go on');
  await shown('THE ALL-TIME CHAMPIONS:');
  assert.match(await screenText(), new RegExp(`${player.toUpperCase()} +0 +1 +0 +0`));
  await tap(page, 'Go on');
  await page.waitForFunction(() => QuizPage.state().saved, null, { timeout: 10000 });
  assert.equal(await page.evaluate(() => QuizPage.state().endedStatus), 0);
  await context.close();
}

test('a whole game by touch on a phone, held upright and sideways', async (t) => {
  await touchGame(t, { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3 }, 'Pia');
});

test('a whole game by touch on a tablet, upright and sideways', async (t) => {
  await touchGame(t, { viewport: { width: 820, height: 1180 }, deviceScaleFactor: 2 }, 'Tab');
});
