// The phone page in headless chromium at a phone's size, against the stand-in
// host (room_host_probe) on 127.0.0.1: taking a seat by the code in the
// address, the buttons for what the host waits for from this seat only, the
// words read from the host's screen in large type, the taps that reach the
// host as the game's keys, every refusal shown, and the seat taken back by
// its token when the socket comes back or the page is loaded again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser, startProbe, openPhone, says, takeSeat, gameScreen } from './helpers.mjs';

let browser, host, ann, bob;
const players = [{ name: 'Ann', points: 40, won: 1 }, { name: 'Bob', points: 0 }];
const question = {
  players, category: 'SCIENCE', left: 37, message: 'Ann, select answer A, B, C, or D.',
  question: 'Which planet is the largest?', answers: ['Mars', 'Jupiter', 'Venus', 'Mercury'],
};

before(async () => {
  browser = await startBrowser();
  host = await startProbe();
});
after(async () => {
  await browser?.close();
  host?.stop();
});

// The PC keys a tap becomes: [scan code, character].
const KEYS = { go: [0x1c, 0x0d], B: [0x30, 0x42], F1: [0x3b, 0] };
async function tapReaches(key, seat) {
  const [, scan, char, from] = await host.out.heard(/^tap (\d+) (\d+) (-?\d+) \d+$/);
  assert.deepEqual([Number(scan), Number(char), Number(from)], [...KEYS[key], seat], `the tap for ${key}`);
}

test('a phone takes a seat by the code in its address and a name', async () => {
  ann = await openPhone(browser, host.url);
  assert.equal(await ann.locator('#code').inputValue(), host.code);
  await takeSeat(ann, 'ann');
  const kept = await ann.evaluate(() => [localStorage.getItem('room.token'), localStorage.getItem('room.code')]);
  assert.match(kept[0], /^[0-9a-f]{32}$/);
  assert.equal(kept[1], host.code);
  bob = await openPhone(browser, host.url, { width: 360, height: 640 });
  await takeSeat(bob, 'Bob');
});

test('every refusal is shown plainly on the phone that caused it', async () => {
  const thief = await openPhone(browser, host.url);
  await thief.locator('#name').fill('ANN');
  await thief.locator('#join button[type=submit]').tap();
  await says(thief, '#note', 'That name is taken.');
  assert.equal(await thief.locator('#join').isVisible(), true, 'the form stays for another name');

  const guesser = await openPhone(browser, `http://127.0.0.1:${host.port}/`);
  await guesser.locator('#code').fill('ZZZZ');
  await guesser.locator('#name').fill('EVE');
  await guesser.locator('#join button[type=submit]').tap();
  await says(guesser, '#note', "That is not this room's code.");
  await host.out.heard(/^log room: refused 127\.0\.0\.1: That is not this room's code\.$/);
  await thief.context().close();
  await guesser.context().close();
});

test('the turn: Spin on the active phone alone, whose turn on the others', async () => {
  host.shows(gameScreen({ players, message: 'Your turn, Ann.  Press any key.' }));
  host.waits('turn', 0);
  await says(ann, '#spin', 'Spin');
  await says(bob, '#status', "Ann's turn.");
  assert.equal(await bob.locator('#buttons button').count(), 0, 'no button on a phone whose turn it is not');
  assert.deepEqual(await bob.locator('#scores td').allTextContents(), ['Ann', '40 · 1/6', 'Bob', '0']);
  const spin = await ann.locator('#spin').boundingBox();
  assert.ok(spin.height >= 200 && spin.width >= 300, `a big Spin button (${spin.width} x ${spin.height})`);
  await ann.locator('#spin').tap();
  await tapReaches('go', 0);
  assert.equal(await ann.locator('#spin').isDisabled(), true, 'a wait is answered once');

  host.shows(gameScreen({ players, message: 'Press any key to stop the spinner.' }));
  host.waits('any_key', 0);
  await says(ann, '#spin', 'Stop');
  await ann.locator('#spin').tap();
  await tapReaches('go', 0);
});

test('the countdown: the question in large type and A-D buttons a thumb can hit, on both phone sizes', async () => {
  host.shows(gameScreen(question));
  host.waits('answer', 0);
  await says(ann, '#question', 'Which planet is the largest?');
  await says(ann, '#category', 'SCIENCE');
  await says(ann, '#left', '37 points left');
  assert.deepEqual(await ann.locator('#buttons button').allTextContents(),
                   ['A. Mars', 'B. Jupiter', 'C. Venus', 'D. Mercury']);
  for (const size of [{ width: 390, height: 844 }, { width: 360, height: 640 }]) {
    await ann.setViewportSize(size);
    const looks = await ann.evaluate(() => ['#category', '#question', '#left', '#buttons button'].map((s) => {
      const e = document.querySelector(s);
      const box = e.getBoundingClientRect();
      return { s, font: parseFloat(getComputedStyle(e).fontSize), width: box.width, height: box.height,
               fits: box.right <= innerWidth };
    }));
    for (const l of looks) {
      assert.ok(l.font >= 16, `${l.s} at ${size.width} x ${size.height}: ${l.font} px type`);
      assert.ok(l.fits, `${l.s} within the width at ${size.width}`);
    }
    for (const b of await ann.locator('#buttons button').all()) {
      const box = await b.boundingBox();
      assert.ok(box.width >= 44 && box.height >= 44, `an answer button of ${box.width} x ${box.height} px`);
    }
  }
  await says(bob, '#status', "Ann's turn.");
  assert.equal(await bob.locator('#question').textContent(), '', 'the question stands on the active phone');
  await ann.locator('#buttons button', { hasText: 'B. Jupiter' }).tap();
  await tapReaches('B', 0);
});

test('after a miss the phone offers the right answer (F1)', async () => {
  host.shows(gameScreen({ ...question, left: 0, message: 'Sorry, wrong answer.  Press any key.' }));
  host.waits('after_miss', 0);
  await says(ann, '#buttons', 'Show the answer');
  await says(ann, '#left', 'Sorry, wrong answer.');
  await ann.locator('#buttons button', { hasText: 'Show the answer' }).tap();
  await tapReaches('F1', 0);
  host.shows(gameScreen({ ...question, left: 0, message: 'Correct answer was Jupiter.  Press any key.' }));
  host.waits('any_key', 0);
  await says(ann, '#left', 'Correct answer was Jupiter.');
  await ann.locator('#buttons button', { hasText: 'Go on' }).tap();
  await tapReaches('go', 0);
});

test('a phone takes its seat back by its token when its socket comes back or the page is loaded again', async () => {
  host.shows(gameScreen({ players, message: 'Your turn, Bob.  Press any key.' }));
  host.waits('turn', 1);
  await says(bob, '#spin', 'Spin');
  await bob.evaluate('socket.close()');  // the network dropped it
  await host.out.heard(/^seats$/);  // its seat's phone gone
  await host.out.heard(/^seats$/);  // and back, by the token
  // Back in its seat, the wait is still there to answer.
  await bob.waitForFunction(() => document.getElementById('link').hidden && !document.getElementById('spin')?.disabled,
                            null, { timeout: 30000 });
  await bob.reload();
  await says(bob, '#title', 'Bob');
  assert.equal(await bob.locator('#join').isVisible(), false, 'no form: the token took the seat back');
  await bob.locator('#spin').tap();
  await tapReaches('go', 1);
});

// Two pages of one phone (the token kept in both): the one whose seat is taken
// says so, is closed by the host, and does not take the seat back on its own,
// which would start the two taking it from each other; looked at again, it does.
test('a page whose seat is taken back on another says so and waits to be looked at', async () => {
  const token = await bob.evaluate(() => localStorage.getItem('room.token'));
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
  await context.addInitScript((t) => localStorage.setItem('room.token', t), token);
  await context.clock.install();  // its retries run when the test says
  const tab = await context.newPage();
  await tab.goto(host.url);
  await says(tab, '#title', 'Bob');
  await says(bob, '#note', 'This seat was taken back on another phone.');
  await bob.waitForFunction(() => socket === null, null, { timeout: 30000 });  // the host closed it

  await bob.evaluate(() => window.dispatchEvent(new Event('online')));  // looked at again
  await says(bob, '#title', 'Bob');
  await says(tab, '#note', 'This seat was taken back on another phone.');
  await tab.waitForFunction(() => socket === null, null, { timeout: 30000 });
  await tab.clock.runFor(60000);  // every retry it would make
  assert.equal(await tab.evaluate(() => socket), null, 'the page taken from stays closed');
  assert.equal(await tab.locator('#play').isVisible(), false);
  await context.close();
  host.waits('turn', 1);  // the seat is this page's: it plays
  await says(bob, '#spin', 'Spin');
  await bob.locator('#spin').tap();
  await tapReaches('go', 1);
});

test('once the game has started a new phone may watch', async () => {
  host.say('close');
  const late = await openPhone(browser, host.url);
  await late.locator('#name').fill('CY');
  await late.locator('#join button[type=submit]').tap();
  await says(late, '#note', 'The game has started: you may watch.');
  host.shows(gameScreen({ players, message: 'Your turn, Bob.  Press any key.' }));
  await says(late, '#status', "Watching: Bob's turn.");
  await late.context().close();
});
