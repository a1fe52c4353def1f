// The game sets the browser keeps, each in its own folder with its own hall of
// fame: the demo and a set of one's own played in turn (each tab keeping its
// own choice), picks that are refused with nothing changed, Download's zip
// opened again, a reload at the winner's screen, the one set an older page
// kept moved into a folder of its own, and Remove.
//
// Environment: as helpers.mjs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { unzipSync, zipSync } from 'fflate';
import {
  session, startBrowser, stopBrowser, shown, press, pageFile, readTable, onePlayer, quitToWinner, champions,
  endOfProgram, keptInBrowser,
} from './helpers.mjs';

const ten = (base) => [`${base}.CFG`, ...[1, 2, 3, 4, 5, 6].map((n) => `${base}${n}.DBF`),
                       `${base}.HOF`, `${base}.HPX`, `${base}.HNX`];

let page;
let url;
const demo = new Map();  // the program's own copy of the demo: name -> bytes

before(async () => {
  page = await startBrowser();
  url = session.url;
  await page.goto(url);
  await page.waitForFunction(() => QuizPage.state().running);
  for (const name of ten('DEMO')) demo.set(name, await pageFile(`/demo/${name}`));
});

after(stopBrowser);

// ---- Steps.

// The demo's ten files under another base name, for the file picker.
const renamed = (base) => ten('DEMO').map((name) => ({
  name: name.replace('DEMO', base), mimeType: 'application/octet-stream', buffer: Buffer.from(demo.get(name)) }));

async function toPlayers(on = page) {
  await shown('DEMO QUIZ', 60000, on);
  await press('Space', on);  // ends the title's last pause
  await shown('How many players? (1-4):', 60000, on);
}

// One player's game from the title to the champions; returns the list.
async function play(player) {
  await toPlayers();
  await onePlayer(player);
  await quitToWinner(player);
  const list = await champions();
  assert.equal(await endOfProgram(), 0);
  return list;
}

// Does what the page does on load, and waits for its program to run.
async function reloading(action, on = page) {
  await Promise.all([on.waitForEvent('load'), action()]);
  await on.waitForFunction(() => QuizPage.state().running);
}

const hallOfFame = async (base, on = page) =>
  readTable(await pageFile(`/game/${base}/${base}.HOF`, on)).map((r) => r.NAME.trim());
const listed = (on = page) => on.$$eval('#sets option', (options) => options.map((o) => o.value));
const chosen = (on = page) => on.$eval('#sets', (list) => list.value);

// Picks files and waits for what the page says; nothing is reloaded.
async function refusedPick(files) {
  await page.evaluate(() => { document.getElementById('status').textContent = ''; });
  let reloaded = false;
  const onLoad = () => { reloaded = true; };
  page.on('load', onLoad);
  await page.setInputFiles('#files', files);
  await page.waitForFunction(() => document.getElementById('status').textContent !== '');
  page.off('load', onLoad);
  assert.equal(reloaded, false);
  return page.textContent('#status');
}

// ---- Tests.

test('the demo and a set of one\'s own each keep their hall of fame', async () => {
  assert.match(await play('Demo1'), /DEMO1/);

  await reloading(() => page.setInputFiles('#files', renamed('QUIZ')));
  assert.deepEqual(await listed(), ['DEMO', 'QUIZ']);
  assert.equal(await chosen(), 'QUIZ');
  const list = await play('Quiz1');
  assert.match(list, /QUIZ1/);
  assert.doesNotMatch(list, /DEMO1/);

  await reloading(() => page.click('#demo'));
  assert.equal(await chosen(), 'DEMO');
  assert.deepEqual(await hallOfFame('DEMO'), ['DEMO1']);
  await reloading(() => page.selectOption('#sets', 'QUIZ'));
  assert.deepEqual(await hallOfFame('QUIZ'), ['QUIZ1']);
  await page.reload();  // the choice is remembered
  await page.waitForFunction(() => QuizPage.state().running);
  assert.equal(await chosen(), 'QUIZ');

  // Each tab keeps its own choice across its reloads; a new tab opens the one chosen last in any.
  const running = (tab) => tab.waitForFunction(() => QuizPage.state().running);
  const other = await page.context().newPage();
  await other.goto(url);
  await running(other);
  assert.equal(await chosen(other), 'QUIZ');
  await reloading(() => other.click('#demo'), other);
  await page.reload();
  await running(page);
  assert.equal(await chosen(), 'QUIZ', "another tab's choice is not this one's");
  const third = await page.context().newPage();
  await third.goto(url);
  await running(third);
  assert.equal(await chosen(third), 'DEMO');
  await Promise.all([other.close(), third.close()]);
  await page.evaluate(() => localStorage.setItem('quizwheel.set', 'QUIZ'));  // as the tests after this one had it
});

test('a pick that lacks a file or holds a broken one is refused, and nothing changes', async () => {
  const before = await keptInBrowser();
  const quiz = renamed('QUIZ');
  const replacing = (name, bytes) => quiz.map((f) => (f.name === name ? { ...f, buffer: Buffer.from(bytes) } : f));
  const cases = [
    { files: quiz.filter((f) => f.name !== 'QUIZ.HNX'), says: 'QUIZ.HNX is missing. Nothing was changed.' },
    { files: quiz.filter((f) => !/^QUIZ[36]\.DBF$/.test(f.name)), says: 'QUIZ3.DBF and QUIZ6.DBF are missing. Nothing was changed.' },
    { files: replacing('QUIZ.CFG', new Uint8Array(5)), says: 'QUIZ.CFG is not a dBASE table. Nothing was changed.' },
    { files: replacing('QUIZ.HPX', demo.get('DEMO1.DBF')), says: 'QUIZ.HPX is not a dBASE index. Nothing was changed.' },
    { files: replacing('QUIZ3.DBF', demo.get('DEMO3.DBF').subarray(0, demo.get('DEMO3.DBF').length - 700)),
      says: /^QUIZ3\.DBF is cut short \(its header counts \d+ records, the file holds \d+\)\. Nothing was changed\.$/ },
    { files: replacing('QUIZ.HNX', demo.get('DEMO.HNX').subarray(0, 512)),
      says: /^QUIZ\.HNX is cut short \(its header counts \d+ blocks of 512 bytes, the file holds 1\)/ },
    { files: [...quiz, { name: 'QUIZ.WAL', mimeType: 'application/octet-stream', buffer: Buffer.from('QUIZJNL1') }],
      says: 'QUIZ.WAL is not a quizwheel log. Nothing was changed.' },
    { files: [{ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('hello') }], says: /^No game among the files picked/ },
  ];
  for (const { files, says } of cases) {
    const said = await refusedPick(files);
    if (says instanceof RegExp) assert.match(said, says);
    else assert.equal(said, says);
  }
  assert.deepEqual(await keptInBrowser(), before, 'the kept files are byte-identical');
  assert.equal(await chosen(), 'QUIZ');
});

test('the zip Download gives opens again, also inside folders and beside other files', async () => {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  assert.equal(download.suggestedFilename(), 'QUIZ.zip');
  const zipped = unzipSync(fs.readFileSync(await download.path()));
  assert.deepEqual(Object.keys(zipped).sort(), ten('QUIZ').sort(), 'a set at rest has no log');
  const nested = zipSync({ saved: { QUIZ: zipped, 'notes.txt': new Uint8Array(3) }, __MACOSX: { '._QUIZ.CFG': new Uint8Array(9) } });

  // The set is kept already: the page asks, and a no changes nothing.
  const before = await keptInBrowser();
  page.once('dialog', (dialog) => dialog.dismiss());
  assert.equal(await refusedPick({ name: 'QUIZ.zip', mimeType: 'application/zip', buffer: Buffer.from(nested) }),
               'Nothing was changed.');
  assert.deepEqual(await keptInBrowser(), before);

  for (const zip of [fs.readFileSync(await download.path()), Buffer.from(nested)]) {
    // A hall of fame that only the zip's can have put right. It breaks once
    // the program has read the set at its start (it asks for the players
    // after that): a program that read it broken would stop at its error
    // page, holding the set, and the pick would wait for it.
    await shown('How many players? (1-4):');
    await page.evaluate(() => new Promise((done) => {
      Module.FS.writeFile('/game/QUIZ/QUIZ.HOF', new Uint8Array(3));
      Module.FS.syncfs(false, done);
    }));
    page.once('dialog', (dialog) => dialog.accept());
    await reloading(() => page.setInputFiles('#files', { name: 'QUIZ.zip', mimeType: 'application/zip', buffer: zip }));
    assert.deepEqual(await hallOfFame('QUIZ'), ['QUIZ1']);
    assert.equal(await chosen(), 'QUIZ');
  }
});

test('a reload at the winner\'s screen keeps the player; a tab on another set never waits for this one', async () => {
  // Another tab holds the demo's files and its play alone, as one replacing the demo would.
  const side = await page.context().newPage();
  await side.goto(`${url}LICENCE-fflate.txt`);
  await side.evaluate(() => new Promise((held) => {
    for (const name of ['quizwheel /game/DEMO', 'quizwheel /game/DEMO in play']) {
      navigator.locks.request(name, () => new Promise(() => held()));
    }
  }));
  await toPlayers();
  await onePlayer('Reload');
  await quitToWinner('Reload');
  await side.close();
  await page.reload();
  await page.waitForFunction(() => QuizPage.state().running);
  assert.deepEqual(await hallOfFame('QUIZ'), ['QUIZ1', 'RELOAD']);
});

test('the one set an older page kept moves into its own folder, losing nothing', async () => {
  const files = await Promise.all([...ten('QUIZ'), 'QUIZ.WAL'].map(async (name) => [name, Array.from(await pageFile(`/game/QUIZ/${name}`))]));
  const context = await session.browser.newContext();
  const older = await context.newPage();
  await older.goto(`${url}LICENCE-fflate.txt`);
  // The older page kept its one set straight in the folder, as IndexedDB's file system stores a file.
  await older.evaluate((loose) => new Promise((resolve, reject) => {
    const open = indexedDB.open('/game', 21);
    open.onupgradeneeded = () => open.result.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp');
    open.onsuccess = () => {
      const writing = open.result.transaction('FILE_DATA', 'readwrite');
      for (const [name, bytes] of loose) {
        writing.objectStore('FILE_DATA').put({ timestamp: new Date(), mode: 0o100666, contents: new Uint8Array(bytes) },
                                             `/game/${name}`);
      }
      writing.oncomplete = () => { open.result.close(); resolve(); };
      writing.onerror = () => reject(writing.error);
    };
  }), files);
  const before = await keptInBrowser(older);

  await older.goto(url);
  await older.waitForFunction(() => QuizPage.state().running);
  assert.equal(await chosen(older), 'QUIZ');
  assert.deepEqual(await hallOfFame('QUIZ', older), ['QUIZ1', 'RELOAD']);
  const after = await keptInBrowser(older);
  const moved = Object.fromEntries(Object.entries(before).map(([path, hash]) => [path.replace('/game/', '/game/QUIZ/'), hash]));
  for (const [path, hash] of Object.entries(moved)) assert.equal(after[path], hash, path);
  assert.deepEqual(Object.keys(after).filter((path) => /^\/game\/[^/]*\.[A-Z]+$/i.test(path)), [], 'nothing is left loose');
  await context.close();
});

// Clicks Remove and answers the page's question; returns the question. The
// click may come back before the dialog's event, so this waits for the event.
async function remove(yes) {
  const asked = page.waitForEvent('dialog').then(async (dialog) => {
    await (yes ? dialog.accept() : dialog.dismiss());
    return dialog.message();
  });
  await page.click('#remove');
  return asked;
}

test('Remove asks, naming the set, and removes it; the demo comes back fresh', async () => {
  const before = await keptInBrowser();
  assert.match(await remove(false), /QUIZ/);
  assert.deepEqual(await keptInBrowser(), before, 'a no removes nothing');

  await reloading(() => remove(true));
  assert.deepEqual(await listed(), ['DEMO']);
  assert.equal(await chosen(), 'DEMO');
  assert.deepEqual(Object.keys(await keptInBrowser()).filter((path) => path.startsWith('/game/QUIZ')), []);

  assert.deepEqual(await hallOfFame('DEMO'), ['DEMO1']);
  let asked = '';
  await reloading(async () => { asked = await remove(true); });
  assert.match(asked, /DEMO/);
  assert.deepEqual(await pageFile('/game/DEMO/DEMO.HOF'), demo.get('DEMO.HOF'));
});
