// The room in the host's language: the game itself (quizwheel --language ru
// --room) on a Russian set (code page 866) in tmux, and a phone at 320 px.
// The phone's words, its team buttons and the refusals it is shown are
// Russian; it reads the players, the question and whose turn it is off the
// host's Russian screen, and after a miss shows the game's message less its
// "press any key".
//
// Environment (run.sh sets it): QUIZWHEEL, WRITE_GAME_SET.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { catalogWords, startBrowser, openPhone, says, takeSeat, tmux, startGame } from './helpers.mjs';

const catalog = catalogWords('ru');
// The Russian of a text, its %s filled.
function ru(english, value) {
  assert.ok(catalog[english], `Russian has "${english}"`);
  return catalog[english].replace('%s', value);
}

// A pattern for the whole of an element's text.
const exactly = (text) => new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);

const PHONE = { width: 320, height: 568 };
let browser, room;

before(async () => {
  room = await startGame({ setOptions: ['--russian'], gameOptions: ['--language', 'ru'] });
  browser = await startBrowser();
});

after(async () => {
  await browser?.close();
  try { tmux.run('kill-server'); } catch { /* already gone */ }
  fs.rmSync(room.work, { recursive: true, force: true });
});

async function tapButton(phone, text) {
  await phone.waitForFunction((t) => [...document.querySelectorAll('#buttons button')]
    .some((b) => b.textContent.startsWith(t) && !b.disabled), text, { timeout: 30000 });
  await phone.locator('#buttons button', { hasText: text }).first().tap();
}

test('a phone in a Russian room: its words, a refusal, the players, the question and a miss', async () => {
  const ann = await openPhone(browser, room.url, PHONE);
  await says(ann, '#join button[type=submit]', ru('Take a seat'));
  await takeSeat(ann, 'ann');

  const thief = await openPhone(browser, room.url, PHONE);
  await says(thief, '#join button[type=submit]', ru('Take a seat'));
  await says(thief, '#team-list', exactly(`${ru('Join %s', 'Ann')} ${ru('(1 phone)')}`));
  await thief.locator('#name').fill('ANN');
  await thief.locator('#join button[type=submit]').tap();
  await says(thief, '#note', exactly(ru('That name is taken.')));
  await thief.context().close();

  tmux.keys('Enter');
  const turn = ru(' Your turn, %s.  Press any key.', 'Ann').trim();
  const sound = ru('Would you like the sound on? (Y/N) : ').trim();
  if (await tmux.shows([turn, sound]) !== turn) {
    tmux.keys('н', 'Enter');
    await tmux.shows(turn);
  }
  await says(ann, '#status', exactly(ru('Your turn, %s.', 'Ann')));
  await says(ann, '#scores', /^Ann0$/);  // the players window, under its Russian title

  await tapButton(ann, ru('Spin'));
  await tmux.shows(ru(' Press any key to stop the spinner.').trim());
  await tapButton(ann, ru('Stop'));
  await tmux.shows(ru('%s, select answer A, B, C, or D.', 'Ann'));
  await says(ann, '#question', /^Вопрос [1-6]\.[1-3] строка 1 /);
  const [, c, n] = /([1-6])\.([1-3])/.exec(await ann.locator('#question').textContent());
  const wrong = 'ABCD'[(Number(c) + Number(n) + 1) % 4];
  await tapButton(ann, `${wrong}. `);

  await tmux.shows(ru('Press any key.'));
  await says(ann, '#left', exactly(ru('Sorry, wrong answer.  ').trim()));
  assert.equal(await ann.locator('#buttons button').count(), 2);
  await says(ann, '#buttons', exactly(ru('Show the answer') + ru('Go on')));
});
