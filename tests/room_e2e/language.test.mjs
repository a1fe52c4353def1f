// The room in the host's language: the game itself (quizwheel --language LL
// --room) on a set in that language's code page in tmux, a phone at 320 px and
// the big screen. The phone's words, its team buttons and the refusals it is
// shown are the language's; it reads the players, the question and whose turn
// it is off the host's translated screen, and after a miss shows the game's
// message less its "press any key". The big screen's own words and refusals
// are the language's, and it draws the host's translated screen.
//
// Environment (run.sh sets it): QUIZWHEEL, WRITE_GAME_SET.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { catalogWords, root, startBrowser, openPhone, says, takeSeat, tmux, startGame } from './helpers.mjs';

// Each room: the language, the set write_game_set writes in its code page,
// the key that answers no, and the first line of the set's questions.
const ROOMS = [
  { language: 'ru', set: '--russian', no: 'н', question: /^Вопрос [1-6]\.[1-3] строка 1 / },
  { language: 'tr', set: '--turkish', no: 'h', question: /^Soru [1-6]\.[1-3] satır 1 / },
];

// A pattern for the whole of an element's text.
const exactly = (text) => new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);

const PHONE = { width: 320, height: 568 };
const SCREEN = { width: 1280, height: 720 };

async function tapButton(phone, text) {
  await phone.waitForFunction((t) => [...document.querySelectorAll('#buttons button')]
    .some((b) => b.textContent.startsWith(t) && !b.disabled), text, { timeout: 30000 });
  await phone.locator('#buttons button', { hasText: text }).first().tap();
}

// Each text a page looks up with t("..."), as its source writes it.
function lookedUp(page) {
  const source = fs.readFileSync(path.join(root, 'src', 'platform', 'room', 'page', page), 'utf8');
  return [...source.matchAll(/\bt\(("(?:[^"\\]|\\.)*")/g)].map(([, literal]) => JSON.parse(literal));
}

// A big screen: a page of its own at a projector's size.
async function openScreen(browser, room) {
  const page = await (await browser.newContext({ viewport: SCREEN })).newPage();
  page.on('pageerror', (e) => console.log(`big screen page error: ${e.message}`));
  await page.goto(`http://${room.address}/screen?code=${room.code}`);
  return page;
}

// Waits until the big screen draws a text somewhere on its 80 x 25 cells.
async function draws(screen, text) {
  try {
    await screen.waitForFunction((t) => {
      const all = cells.join('');  // the cells the canvas was drawn from, row after row
      return Array.from({ length: 25 }, (_, r) => all.slice(r * 80, r * 80 + 80)).some((row) => row.includes(t));
    }, text, { timeout: 30000 });
  } catch (e) {
    const rows = await screen.evaluate(() => cells.join('').match(/.{80}/g)?.join('\n'));
    throw new Error(`the big screen never drew ${JSON.stringify(text)}; it shows:\n${rows}`);
  }
}

for (const { language, set, no, question } of ROOMS) {
  describe(`a room with --language ${language}`, () => {
    const catalog = catalogWords(language);
    // The language's text, its %s filled in turn.
    const say = (english, ...values) => {
      assert.ok(catalog[english], `${language} has "${english}"`);
      return values.reduce((text, value) => text.replace('%s', value), catalog[english]);
    };
    let browser, room;

    before(async () => {
      room = await startGame({ setOptions: [set], gameOptions: ['--language', language] });
      browser = await startBrowser();
    });

    after(async () => {
      await browser?.close();
      try { tmux.run('kill-server'); } catch { /* already gone */ }
      if (room) fs.rmSync(room.work, { recursive: true, force: true });
    });

    test('a phone at 320 px and the big screen: their words, a refusal each, the players, the question and a miss',
         async () => {
      const screen = await openScreen(browser, room);
      await screen.waitForFunction((t) => document.title === t, say('quizwheel room: the big screen'));
      assert.equal(await screen.locator('#screen').getAttribute('aria-label'), say('The game\'s screen'));
      assert.equal(await screen.getAttribute('html', 'lang'), language);
      await draws(screen, `/screen?code=${room.code}`);

      const ann = await openPhone(browser, room.url, PHONE);
      await says(ann, '#join button[type=submit]', say('Take a seat'));
      assert.equal(await ann.title(), say('quizwheel room'));
      assert.equal(await ann.getAttribute('html', 'lang'), language);
      await takeSeat(ann, 'ann');
      // Every text the pages look up came from the host: none is left in English.
      for (const [page, file] of [[ann, 'phone.html'], [screen, 'screen.html']]) {
        const sent = await page.evaluate(() => texts);
        const english = lookedUp(file);
        assert.ok(english.length > 2, `no t("...") read in ${file}`);
        assert.deepEqual(english.filter((text) => !(text in sent)), [], `${file}'s texts the host did not send`);
      }

      const thief = await openPhone(browser, room.url, PHONE);
      await says(thief, '#join button[type=submit]', say('Take a seat'));
      await says(thief, '#team-list', exactly(`${say('Join %s', 'Ann')} ${say('(1 phone)')}`));
      await thief.locator('#name').fill('ANN');
      await thief.locator('#join button[type=submit]').tap();
      await says(thief, '#note', exactly(say('That name is taken.')));
      await thief.context().close();

      // The room takes two big screens: a third is turned away, in the host's language.
      const second = await openScreen(browser, room);
      await draws(second, `/screen?code=${room.code}`);
      const third = await openScreen(browser, room);
      await says(third, '#link', exactly(say('The room has as many big screens as it takes.')));
      assert.ok(await third.locator('#link').isVisible());
      await third.context().close();
      await second.context().close();
      // A big screen that sends anything is told it only watches, and goes on drawing.
      await screen.evaluate(() => socket.send(JSON.stringify({ type: 'tap', key: 'go', wait: 0 })));
      await says(screen, '#link', exactly(say('This screen only watches.')));

      tmux.keys('Enter');
      const turn = say(' Your turn, %s.  Press any key.', 'Ann').trim();
      const sound = say('Would you like the sound on? (Y/N) : ').trim();
      if (await tmux.shows([turn, sound]) !== turn) {
        tmux.keys(no, 'Enter');
        await tmux.shows(turn);
      }
      await says(ann, '#status', exactly(say('Your turn, %s.', 'Ann')));
      await says(ann, '#scores', /^Ann0$/);  // the players window, under its translated title
      await draws(screen, turn);
      await draws(screen, say('PLAYERS'));

      await tapButton(ann, say('Spin'));
      await tmux.shows(say(' Press any key to stop the spinner.').trim());
      await tapButton(ann, say('Stop'));
      const select = say('%s, select answer A, B, C, or D.', 'Ann');
      await tmux.shows(select);
      await draws(screen, select);
      await says(ann, '#question', question);
      const [, c, n] = /([1-6])\.([1-3])/.exec(await ann.locator('#question').textContent());
      const wrong = 'ABCD'[(Number(c) + Number(n) + 1) % 4];
      await tapButton(ann, `${wrong}. `);

      await tmux.shows(say('Press any key.'));
      await says(ann, '#left', exactly(say('Sorry, wrong answer.  ').trim()));
      assert.equal(await ann.locator('#buttons button').count(), 2);
      await says(ann, '#buttons', exactly(say('Show the answer') + say('Go on')));
      assert.ok(await screen.locator('#link').isVisible(), 'the refusal stays while the screen draws on');

      // The big screen's address with a wrong code: the browser's whole page says why.
      const stranger = await (await browser.newContext()).newPage();
      const refused = await stranger.goto(`http://${room.address}/screen?code=${room.code === 'ABCD' ? 'ABCE' : 'ABCD'}`);
      assert.equal(refused.status(), 403);
      assert.equal((await stranger.textContent('body')).trim(), say('That is not this room\'s code.'));
    });
  });
}
