// The browser edition in a real browser: Debian's chromium, headless, driven by
// playwright-core, against the built page (build-web/site) served on 127.0.0.1.
// One flow, step by step: the title's length, a whole game through real key
// events (a countdown that runs out, F1, a right answer and its melody, F3,
// the winner, the champions), Download, the hall of fame after a reload,
// Open a game with lower-case names, a kept set that broke and its error page;
// then two tabs ending their games at once, and "Remove" refused in one tab
// while another plays the set.
//
// Environment: as helpers.mjs; QUIZ_WEB_SCREENSHOT=PATH saves the title
// screen there (the README's picture: docs/images/web-title.png).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { unzipSync } from 'fflate';
import {
  session, site, startBrowser, stopBrowser, screenText, shown, press, answer, pageFile, readTable, rightAnswer,
  cpuSeconds, playUntilQuestion, onePlayer, quitToWinner, champions, quitToChampions, endOfProgram,
} from './helpers.mjs';
const TABLES = ['DEMO.CFG', 'DEMO1.DBF', 'DEMO2.DBF', 'DEMO3.DBF', 'DEMO4.DBF', 'DEMO5.DBF', 'DEMO6.DBF',
                'DEMO.HOF', 'DEMO.HPX', 'DEMO.HNX'];
// What a set holds once the program has played it and ended: its tables
// alone, the log removed as the program let go of the set.
const PLAYED = [...TABLES].sort();

// ---- The flow.

let page;
let browser;
let url;

before(async () => {
  page = await startBrowser();
  ({ browser, url } = session);
});

after(stopBrowser);

test('the title screen lasts 11.52 s, with no key', async (t) => {
  await page.goto(url);
  const logoShown = shown('╔════ ║     ╔════');
  const firstFrame = await page.waitForFunction(() => QuizPage.state().firstFrameMs).then((h) => h.jsonValue());
  t.diagnostic(`page load to first frame: ${Math.round(firstFrame)} ms`);
  await logoShown;
  // A whole number of device pixels for each of the screen's 720 x 400.
  const scale = await page.evaluate(() => {
    const box = document.getElementById('screen').getBoundingClientRect();
    return [box.width * devicePixelRatio / 720, box.height * devicePixelRatio / 400];
  });
  assert.deepEqual(scale, [2, 2], 'a 1500 x 950 window holds the screen twice over');
  await page.waitForTimeout(500);  // the final pause: nothing moves
  if (process.env.QUIZ_WEB_SCREENSHOT) {
    await page.locator('#screen').screenshot({ path: process.env.QUIZ_WEB_SCREENSHOT });
  }
  await shown('How many players? (1-4):');
  // From the title's first frame to the prompt's, both by the page's clock as it
  // showed them: the blank first frame comes before the program holds its files,
  // which is the page's start, not the title.
  const { firstFrameTimes, lastFrameMs } = await page.evaluate(() => QuizPage.state());
  const seconds = (lastFrameMs - firstFrameTimes[1]) / 1000;
  t.diagnostic(`title: ${seconds.toFixed(3)} s`);
  assert.ok(Math.abs(seconds - 11.52) <= 0.2, `the title lasted ${seconds} s`);
});

test('a whole game, from the set-up to the champions', async (t) => {
  await answer('1');
  await shown("Enter the first player's name:");
  await answer('Tester');
  await shown('Would you like the sound on? (Y/N) :');
  await answer('y');

  await t.test('a countdown runs out at 31 s', async () => {
    const start = await playUntilQuestion('Tester');
    const end = await shown('Sorry, time is up.', 40000);
    const seconds = (end - start) / 1000;
    t.diagnostic(`countdown: ${seconds.toFixed(3)} s`);
    assert.ok(Math.abs(seconds - 31) <= 0.3, `the countdown lasted ${seconds} s`);
  });

  await t.test('F1 after a miss shows the right answer; the browser keeps Ctrl+C', async () => {
    await shown('Press any key.');
    await press('Control+c');
    assert.equal(await page.evaluate(() => window.__keptFromBrowser), false);
    await press('F1');
    assert.equal(await page.evaluate(() => window.__keptFromBrowser), true);
    await shown('Correct answer was');
    await press('Space');
  });

  await t.test('a right answer plays the right-answer melody at its frequencies', async () => {
    const configured = readTable(await pageFile('/game/DEMO/DEMO.CFG'))[0];
    const melody = [1, 2, 3, 4, 5, 6].map((n) => Number(configured[`CSOUND${n}`])).filter((hz) => hz > 0);
    assert.ok(melody.length > 0, 'the demo has a right-answer melody');
    await playUntilQuestion('Tester');
    const letter = await rightAnswer();
    const pressedAt = await page.evaluate(() => performance.now());
    await press(letter);
    await shown('You have won');
    // The melody is the first thing to sound after the key; the points' count-up follows it.
    const played = (await page.evaluate((from) => window.__tones.filter((o) => o.at > from), pressedAt))
      .slice(0, melody.length);
    assert.deepEqual(played.map((o) => o.hz), melody);
    assert.ok(played.every((o) => o.type === 'square'));
  });

  await t.test('F3 ends the game; the winner and the champions follow', async () => {
    assert.match(await quitToChampions('Tester'), /1\. {2}TESTER +\d+ +2 +1 +50/);
    assert.equal(await endOfProgram(), 0);
  });
});

test('Download gives the set\'s files as a zip, and no log once the game has ended', async () => {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  assert.equal(download.suggestedFilename(), 'DEMO.zip');
  const files = unzipSync(fs.readFileSync(await download.path()));
  assert.deepEqual(Object.keys(files).sort(), PLAYED);
  assert.ok(readTable(files['DEMO.HOF']).some((r) => r.NAME === 'TESTER'));
});

test('after a reload the hall of fame still holds the player', async (t) => {
  await page.reload();
  await shown('DEMO QUIZ');
  await press('Space');  // ends the title's last pause
  await shown('How many players? (1-4):');
  // The CPU the browser's processes take over 5 s while the game waits for a
  // key, the cursor blinking: the span measured, not a wait for an event.
  const cpuBefore = await cpuSeconds();
  const from = performance.now();
  await page.waitForTimeout(5000);
  const cpuAfter = await cpuSeconds();
  const seconds = (performance.now() - from) / 1000;
  const share = (type) => (cpuAfter[type] - (cpuBefore[type] || 0)) / seconds;
  const use = Object.keys(cpuAfter).map((type) => `${type} ${(share(type) * 100).toFixed(1)} %`);
  t.diagnostic(`CPU while waiting for a key (${seconds.toFixed(1)} s, the cursor blinking): ${use.join(', ')}`);
  // A program that polled or spun while it waits would keep the page's renderer busy.
  assert.ok(share('renderer') < 0.5, `the renderer took ${(share('renderer') * 100).toFixed(1)} % of a core`);
  await onePlayer('Second');
  const list = await quitToChampions('Second');
  assert.match(list, /1\. {2}TESTER +[1-9]\d* +2 +1 +50/);
  assert.match(list, /2\. {2}SECOND +0 +0 +0 +0/);
  assert.equal(await endOfProgram(), 0);
});

test('Open a game takes a set whose names are in lower case', async () => {
  const files = await Promise.all(TABLES.map(async (n) => ({
    name: n.toLowerCase(), mimeType: 'application/octet-stream', buffer: Buffer.from(await pageFile(`/game/DEMO/${n}`)) })));
  page.once('dialog', (dialog) => dialog.accept());  // the demo it replaces is kept
  await Promise.all([page.waitForEvent('load'), page.setInputFiles('#files', files)]);
  await shown('DEMO QUIZ');
  await press('Space');
  await shown('How many players? (1-4):');  // the six question tables opened too
  const names = await page.evaluate(() => Module.FS.readdir('/game/DEMO').filter((n) => !n.startsWith('.')).sort());
  assert.deepEqual(names, TABLES.map((n) => n.toLowerCase()).sort());
});

test('a kept set that broke shows the table kit error page; Remove brings the demo back', async () => {
  // Open a game refuses a broken set, so this one breaks once kept.
  await page.evaluate(() => new Promise((done) => {
    Module.FS.writeFile('/game/DEMO/demo.cfg', new Uint8Array(5));
    Module.FS.syncfs(false, done);
  }));
  await page.reload();
  await shown('Error Number:    200');
  const error = await screenText();
  assert.match(error, /File is not a Database:/);
  assert.match(error, /demo\.cfg/);
  assert.match(error, /Press a key \.\.\./);
  assert.equal(await endOfProgram(), 1);
  assert.match(await page.textContent('#ended-text'), /status 1/);

  page.once('dialog', (dialog) => dialog.accept());
  await Promise.all([page.waitForEvent('load'), page.click('#remove')]);
  await shown('DEMO QUIZ');
});

test('two tabs ending their games at once keep both players', async () => {
  const context = page.context();
  const players = ['Left', 'Right'];
  const tabs = await Promise.all(players.map(async (player) => {
    const tab = await context.newPage();
    tab.on('pageerror', (e) => console.log(`page error (${player}): ${e.message}`));
    await tab.goto(url);
    await shown('DEMO QUIZ', 60000, tab);
    await press('Space', tab);
    await shown('How many players? (1-4):', 60000, tab);
    await onePlayer(player, tab);
    return tab;
  }));
  // A page of the site without the game holds the kept files' lock, as a tab
  // ending its game would, until both tabs wait for it.
  const other = await context.newPage();
  await other.goto(`${url}LICENCE-fflate.txt`);
  await other.evaluate(() => new Promise((held) => navigator.locks.request('quizwheel /game/DEMO',
    () => new Promise((release) => { window.letGo = release; held(); }))));
  // Each stores its results as its game ends, before the winner is announced.
  const ends = tabs.map((tab, i) => quitToWinner(players[i], tab).then(() => champions(tab)));
  const waited = await Promise.all(tabs.map((tab, i) => Promise.race([
    shown(' Waiting for the tables to be free.', 20000, tab).then(() => true, () => false),
    ends[i].then(() => false)])));
  await other.evaluate(() => window.letGo());
  const lists = await Promise.all(ends);
  for (const tab of tabs) assert.equal(await endOfProgram(tab), 0);

  await other.goto(url);
  await other.waitForFunction(() => QuizPage.state().running);
  const names = readTable(await pageFile('/game/DEMO/DEMO.HOF', other)).map((r) => r.NAME.trim());
  for (const player of players) {
    assert.equal(names.filter((n) => n === player.toUpperCase()).length, 1, `${player} in ${names.join(', ')}`);
  }
  const kept = await other.evaluate(() => Module.FS.readdir('/game/DEMO').filter((n) => !n.startsWith('.')).sort());
  assert.deepEqual(kept, PLAYED, 'neither the journals the two ends spent nor the log are kept');
  assert.deepEqual(waited, [true, true], 'both tabs showed the waiting line');
  // The second to take the lock read the first one's result before adding its own.
  assert.ok(lists.some((list) => /LEFT/.test(list) && /RIGHT/.test(list)), lists.join('\n'));
  await Promise.all([...tabs, other].map((tab) => tab.close()));
});

test('another tab\'s "Remove" removes nothing while a game is in play on the set', async () => {
  // The first tab plays the demo since the broken set's test.
  assert.equal((await page.evaluate(() => QuizPage.state())).running, true);
  const other = await page.context().newPage();
  await other.goto(url);
  await other.waitForFunction(() => QuizPage.state().running);
  const inPlay = () => other.evaluate(async () => (await navigator.locks.query()).held
    .filter((lock) => lock.name === 'quizwheel /game/DEMO in play' && lock.mode === 'shared').length);
  assert.equal(await inPlay(), 2, 'both games hold the set');
  let reloaded = false;
  other.on('load', () => { reloaded = true; });
  other.on('dialog', (dialog) => dialog.accept());
  await other.click('#remove');
  await other.waitForFunction(() => /another tab/.test(document.getElementById('status').textContent));
  assert.equal(await other.textContent('#status'),
               'A game of DEMO is being played in another tab: try again when it has ended.');
  assert.equal(reloaded, false);
  assert.equal(await inPlay(), 2, 'the refused tab\'s game still holds the set');

  await page.goto(`${url}LICENCE-fflate.txt`);  // the first tab's game ends with its page
  await Promise.all([other.waitForEvent('load'), other.click('#remove')]);
  await shown('DEMO QUIZ', 60000, other);
  await other.close();
});
