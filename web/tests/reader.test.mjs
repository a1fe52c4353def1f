// What a screen reader hears: one game of two players through real key
// events, with every line the page adds to its live regions recorded as it
// comes (a MutationObserver, as a screen reader is told of it). The set-up's
// prompts, each character typed (and one taken back), whose turn it is, the
// category, the question and its answers, the countdown every ten points, a
// right answer and the categories won, a wrong one and F1, the winner, the
// champions and the end of the game; nothing else said twice in a row, and
// nothing while the spinner turns. The whole list is printed as the test's diagnostics.
//
// Environment: as helpers.mjs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  session, startBrowser, stopBrowser, screenText, shown, press, answer, pageFile, readTable, rightAnswer,
  champions, endOfProgram,
} from './helpers.mjs';

// Every line added to the two live regions, in order, with when it came.
function recordSaid() {
  window.__said = [];
  document.addEventListener('DOMContentLoaded', () => {
    for (const region of ['polite', 'assertive']) {
      new MutationObserver((changes) => {
        for (const change of changes) {
          for (const node of change.addedNodes) window.__said.push({ region, text: node.textContent, at: performance.now() });
        }
      }).observe(document.getElementById(`reader-${region}`), { childList: true });
    }
  });
}

let page;
let next = 0;  // the first line not yet heard by the test

before(async () => {
  page = await startBrowser();
  await page.addInitScript(recordSaid);
});

after(stopBrowser);

const said = () => page.evaluate(() => window.__said);

// Waits for the next line that matches (a text, or a pattern) in the region
// and returns it; the lines before it are returned as skipped.
async function heard(expected, region = 'polite') {
  const pattern = expected instanceof RegExp ? expected : new RegExp(`^${expected.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);
  try {
    await page.waitForFunction(([source, r, from]) => window.__said.slice(from).some(
      (s) => s.region === r && new RegExp(source).test(s.text)), [pattern.source, region, next], { timeout: 60000 });
  } catch (e) {
    throw new Error(`never heard ${pattern} (${region}); heard ${JSON.stringify((await said()).slice(next))}\n` +
                    `The screen:\n${await screenText()}`);
  }
  const lines = await said();
  const at = lines.findIndex((s, i) => i >= next && s.region === region && pattern.test(s.text));
  const skipped = lines.slice(next, at);
  next = at + 1;
  return { ...lines[at], match: pattern.exec(lines[at].text), skipped };
}

// Hears these lines next, one after another, with nothing between them.
async function heardInTurn(...texts) {
  const from = next;
  const lines = [];
  for (const text of texts) lines.push(await heard(text));
  assert.deepEqual(lines.map((l) => l.skipped.length), texts.map(() => 0),
                   JSON.stringify((await said()).slice(from, next)));
  return lines;
}

// The category's table (1-6) and record of the question whose answers were said.
async function questionAsked(answerLines) {
  const answers = answerLines.map((l) => l.text.slice(3));
  for (let n = 1; n <= 6; n++) {
    for (const record of readTable(await pageFile(`/game/DEMO/DEMO${n}.DBF`))) {
      if (['A', 'B', 'C', 'D'].every((x, i) => record[`ANSWER_${x}`].slice(0, 36).trim() === answers[i])) return { n, record };
    }
  }
  throw new Error(`no question has the answers ${JSON.stringify(answers)}`);
}

test('the live regions are in the page for a screen reader, out of sight', async () => {
  await page.goto(session.url);
  const regions = await page.evaluate(() => ['reader-polite', 'reader-assertive'].map((id) => {
    const region = document.getElementById(id);
    const box = region.getBoundingClientRect();
    const style = getComputedStyle(region);
    return [region.getAttribute('aria-live'), style.display !== 'none' && style.visibility !== 'hidden',
            box.width <= 1 && box.height <= 1];
  }));
  assert.deepEqual(regions, [['polite', true, true], ['assertive', true, true]]);
  assert.equal(await page.getAttribute('#screen', 'role'), 'application');
});

test('a game as a screen reader hears it', async (t) => {
  t.after(async () => {
    const lines = await said();
    t.diagnostic(`the live regions through one game (${lines.length} lines):`);
    for (const s of lines) t.diagnostic(`${(s.at / 1000).toFixed(2).padStart(6)} s ${s.region.padEnd(9)} ${s.text}`);
  });
  const configured = readTable(await pageFile('/game/DEMO/DEMO.CFG'))[0];

  await t.test('the title, then the set-up prompts, each character typed echoed', async () => {
    const [title, name] = await heardInTurn(configured.TITLE.trim(), configured.NAME.trim());
    assert.ok(name.at - title.at < 2000, `the game's name came ${name.at - title.at} ms after the title`);
    await heardInTurn('How many players? (1-4):');
    await answer('2');
    await heardInTurn('2', "Enter the first player's name:");
    await page.keyboard.type('Annx');
    await press('Backspace');
    await answer('a');
    await heardInTurn('A', 'n', 'n', 'x', 'x deleted', 'a', "Enter the second player's name:");
    await answer('Bob');
    await heardInTurn('B', 'o', 'b', 'Would you like the sound on? (Y/N) :');
    await answer('n');
    await heardInTurn('N', 'Your turn, Anna.  Press any key.');
  });

  let letter;
  await t.test('the category the spinner stopped on, the question and its answers; the countdown every ten points', async () => {
    await press('Space');
    await heardInTurn('Press any key to stop the spinner.');
    await shown('Press any key to stop the spinner.');
    // The spinner turns: eight frames drawn, whose changes the reader was
    // handed as each was drawn, and nothing is said.
    const frames = await page.evaluate(() => QuizPage.state().frames);
    await page.waitForFunction((from) => QuizPage.state().frames >= from + 8, frames, { timeout: 60000 });
    assert.deepEqual((await said()).slice(next), []);
    await press('Space');
    const [category, question, ...rest] = await heardInTurn(/^Category: /, /./, /^A\. /, /^B\. /, /^C\. /, /^D\. /,
                                                           'Anna, select answer A, B, C, or D.');
    const { n, record } = await questionAsked(rest.slice(0, 4));
    assert.equal(category.text, `Category: ${configured[`CAT${n}`].trim()}`);
    assert.equal(question.text, ['LINE_1', 'LINE_2', 'LINE_3'].map((f) => record[f].slice(0, 39).trim()).filter(Boolean).join(' '));
    const screen = await page.textContent('#reader-screen');
    assert.ok(screen.includes(question.text) && screen.includes('Anna: 0 points, 0 of 6 categories'), screen);

    const answers = rest[3];
    const [ninety, eighty] = await heardInTurn('90 points left', '80 points left');
    t.diagnostic(`answers to 90: ${((ninety.at - answers.at) / 1000).toFixed(3)} s, 90 to 80: ${((eighty.at - ninety.at) / 1000).toFixed(3)} s`);
    assert.ok(Math.abs(ninety.at - answers.at - 3000) < 500 && Math.abs(eighty.at - ninety.at - 3000) < 500);
    letter = await rightAnswer();
    assert.equal(letter, record.CORRECT.trim()[0].toUpperCase());
  });

  let points;
  let lastRight;
  await t.test('a right answer is said at once with the points the screen shows, then the categories won', async () => {
    await press(letter);
    const drawn = await shown('Correct.');
    const right = await heard(/^right, (\d+) points$/, 'assertive');
    // Said with the first half of the line, before the melody, not after it.
    assert.ok(right.at <= drawn, `said ${(right.at - drawn).toFixed(0)} ms after the screen showed it`);
    points = Number(right.match[1]);
    await shown(`Correct.  You have won ${points} points.`);  // the points the screen gives after the melody
    assert.ok(points <= 80 && points > 60, `${points} points`);
    await heardInTurn('Anna: 1 of 6 categories', 'Your turn, Anna.  Press any key.');
  });

  await t.test('a wrong answer, then F1 says the right one; the turn passes', async () => {
    await press('Space');
    await heard('Press any key to stop the spinner.');
    await press('Space');
    await heard('Anna, select answer A, B, C, or D.');
    const right = await rightAnswer();
    await press(['A', 'B', 'C', 'D'].find((x) => x !== right));
    await heard('wrong. Press F1 for the right answer, or any other key.', 'assertive');
    await press('F1');
    await heard(`wrong, the answer was ${right}`, 'assertive');
    lastRight = right;
    await press('Space');
    await heardInTurn('Your turn, Bob.  Press any key.');
  });

  await t.test('F3, the winner and the champions', async () => {
    await press('F3');
    await heardInTurn('Would you like to quit now? (Y/N) :');
    await answer('y');
    await heardInTurn('Y', `THE WINNER IS ANNA WITH ${points} POINTS`);
    await champions();
    await heardInTurn('THE ALL-TIME CHAMPIONS:', `1. ANNA: ${points} points, 2 answered, 1 correct, 50 percent`,
                      '2. BOB: 0 points, 0 answered, 0 correct, 0 percent');
    assert.equal(await endOfProgram(), 0);
    await heardInTurn('The game is over. The results are kept in this browser.');
    // The assertive region holds the last result alone.
    assert.deepEqual(await page.$$eval('#reader-assertive p', (ps) => ps.map((p) => p.textContent)),
                     [`wrong, the answer was ${lastRight}`]);
  });

  const lines = await said();
  const repeated = lines.filter((s, i) => i > 0 && s.text === lines[i - 1].text && s.text.length > 1);
  assert.deepEqual(repeated, [], 'nothing is said twice in a row');
});

test('the error page is said at once', async (t) => {
  // Open a game refuses a broken set, so the kept one is broken.
  await page.evaluate(() => new Promise((done) => {
    Module.FS.writeFile('/game/DEMO/DEMO.CFG', new Uint8Array(5));
    Module.FS.syncfs(false, done);
  }));
  await page.reload();
  next = 0;  // the page and its record start again
  const error = await heard(/^Error Number: 200 File is not a Database: .*DEMO\.CFG.* Press a key \.\.\.$/, 'assertive');
  t.diagnostic(`the error page: ${error.text}`);
  assert.equal(await endOfProgram(), 1);
});
