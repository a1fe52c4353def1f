// Two tabs of one browser: what one does to a kept set survives the other's
// game ending (a set opened, played to its hall of fame, removed), a stray
// tap on the bar never ends a game without a yes, and a set in play in one
// tab is refused at once in the other.
//
// Environment: as helpers.mjs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  session, startBrowser, stopBrowser, shown, press, pageFile, readTable, onePlayer, quitToWinner, champions,
  endOfProgram, keptInBrowser,
} from './helpers.mjs';

const ten = (base) => [`${base}.CFG`, ...[1, 2, 3, 4, 5, 6].map((n) => `${base}${n}.DBF`),
                       `${base}.HOF`, `${base}.HPX`, `${base}.HNX`];

let a;  // the tab whose game of DEMO ends last
let b;  // the other tab
let url;
let quiz;  // the demo's files named QUIZ, for the file picker

before(async () => {
  a = await startBrowser();
  url = session.url;
  b = await a.context().newPage();
  await a.goto(url);
  await a.waitForFunction(() => QuizPage.state().running);
  quiz = [];
  for (const name of ten('DEMO')) {
    quiz.push({ name: name.replace('DEMO', 'QUIZ'), mimeType: 'application/octet-stream',
                buffer: Buffer.from(await pageFile(`/demo/${name}`, a)) });
  }
});

after(stopBrowser);

// ---- Steps.

// Loads the page on the set named base, the tab's choice made from a page of
// the site with no game on it.
async function load(on, base) {
  await on.goto(`${url}LICENCE-fflate.txt`);
  await on.evaluate((chosen) => sessionStorage.setItem('quizwheel.set', chosen), base);
  await on.goto(url);
  await on.waitForFunction(() => QuizPage.state().running);
}

async function reloading(on, action) {
  await Promise.all([on.waitForEvent('load'), action()]);
  await on.waitForFunction(() => QuizPage.state().running);
}

// From the title to the first turn of one player.
async function begin(on, player) {
  await shown('DEMO QUIZ', 60000, on);
  await press('Space', on);
  await shown('How many players? (1-4):', 60000, on);
  await onePlayer(player, on);
  await shown(`Your turn, ${player}.`, 60000, on);
}

async function finish(on, player) {
  await quitToWinner(player, on);
  await champions(on);
  assert.equal(await endOfProgram(on), 0);
}

// What IndexedDB keeps of a set: each path and its contents' hash.
const kept = async (on, base) => Object.fromEntries(Object.entries(await keptInBrowser(on))
  .filter(([path, hash]) => path.startsWith(`/game/${base}/`) && hash !== 'folder'));

const hallOfFame = async (on, base) => readTable(await pageFile(`/game/${base}/${base}.HOF`, on)).map((r) => r.NAME.trim());

// Records every question the page puts; answers each with yes or no.
function questions(on, yes) {
  const asked = [];
  on.on('dialog', (dialog) => {
    asked.push(dialog.message());
    return yes ? dialog.accept() : dialog.dismiss();
  });
  return { asked, stop: () => on.removeAllListeners('dialog') };
}

// ---- Tests.

test('a game ending in one tab keeps what the other did to another set', async () => {
  // Deleted: B opens QUIZ while A plays DEMO.
  await begin(a, 'Anna');
  await load(b, 'DEMO');
  await reloading(b, () => b.setInputFiles('#files', quiz));
  const opened = await kept(b, 'QUIZ');
  assert.equal(Object.keys(opened).length, 10);
  await finish(a, 'Anna');
  assert.deepEqual(await kept(b, 'QUIZ'), opened, 'QUIZ as B opened it');
  assert.deepEqual(await hallOfFame(a, 'DEMO'), ['ANNA']);

  // Reverted: B plays QUIZ to its hall of fame while A plays DEMO.
  await load(a, 'DEMO');
  await begin(a, 'Alba');
  await load(b, 'QUIZ');
  await begin(b, 'Bob');
  await finish(b, 'Bob');
  assert.deepEqual(await hallOfFame(b, 'QUIZ'), ['BOB']);
  const played = await kept(b, 'QUIZ');
  assert.notDeepEqual(played, opened);
  await finish(a, 'Alba');
  assert.deepEqual(await kept(b, 'QUIZ'), played, 'QUIZ with its new hall of fame');

  // Brought back: B removes QUIZ while A (which loaded with QUIZ kept) plays DEMO.
  await load(a, 'DEMO');
  await begin(a, 'Ada');
  await load(b, 'QUIZ');
  const answers = questions(b, true);
  await reloading(b, () => b.click('#remove'));
  answers.stop();
  assert.match(answers.asked.join('\n'), /Remove the game QUIZ/);
  assert.deepEqual(await kept(b, 'QUIZ'), {});
  await finish(a, 'Ada');
  assert.deepEqual(await kept(b, 'QUIZ'), {}, 'QUIZ stays removed');
  assert.deepEqual((await hallOfFame(a, 'DEMO')).sort(), ['ADA', 'ALBA', 'ANNA']);
});

test('a game in play ends only after a yes; another tab refuses its set at once', async () => {
  await load(a, 'DEMO');
  await reloading(a, () => a.setInputFiles('#files', quiz));  // no game begun: nothing to ask
  await load(a, 'DEMO');
  await begin(a, 'Cleo');
  // Each way off the game, answered no: the game goes on.
  const no = questions(a, false);
  await a.click('#demo');
  await a.selectOption('#sets', 'QUIZ');
  assert.equal(await a.$eval('#sets', (list) => list.value), 'DEMO', 'the list shows the set in play again');
  await a.evaluate(() => { document.getElementById('status').textContent = ''; });
  await a.setInputFiles('#files', quiz);
  await a.waitForFunction(() => document.getElementById('status').textContent === 'Nothing was changed.');
  no.stop();
  assert.deepEqual(no.asked, ['DEMO', 'QUIZ', 'QUIZ'].map((base) => `A game is being played: end it and open ${base}?`));
  await press('Space', a);
  await shown('Press any key to stop the spinner.', 60000, a);

  // B, on DEMO too: Open and Remove of DEMO are refused before any question.
  await load(b, 'DEMO');
  const none = questions(b, true);
  const demo = quiz.map((f) => ({ ...f, name: f.name.replace('QUIZ', 'DEMO') }));
  for (const action of [() => b.setInputFiles('#files', demo), () => b.click('#remove')]) {
    await b.evaluate(() => { document.getElementById('status').textContent = ''; });
    await action();
    await b.waitForFunction(() => document.getElementById('status').textContent !== '');
    assert.equal(await b.textContent('#status'), 'A game of DEMO is being played in another tab: try again when it has ended.');
  }
  none.stop();
  assert.deepEqual(none.asked, []);

  // A yes ends the game and plays the set chosen.
  const yes = questions(a, true);
  await reloading(a, () => a.selectOption('#sets', 'QUIZ'));
  yes.stop();
  assert.deepEqual(yes.asked, ['A game is being played: end it and open QUIZ?']);
  assert.equal(await a.$eval('#sets', (list) => list.value), 'QUIZ');
});
