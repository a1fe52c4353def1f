// The phone page in every language the game ships, at 320 x 568, against the
// stand-in host handing it the catalog's words as the game does: the form
// with a refusal under it, and the buttons for each thing the host may wait
// for from the phone's seat, each control whole (its label not cut) and on
// screen, and nothing wider than the window.
//
// Environment (run.sh sets it): ROOM_HOST_PROBE, QUIZWHEEL.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { catalogWords, startBrowser, startProbe, openPhone, says, takeSeat, gameScreen } from './helpers.mjs';

const locale = path.join(path.dirname(process.env.QUIZWHEEL), 'locale');
const languages = fs.readdirSync(locale).filter((l) => fs.existsSync(path.join(locale, l, 'LC_MESSAGES', 'quizwheel.mo')));

const long = 'Which of these words has the most letters';
const players = [{ name: 'ANN', points: 40, won: 1 }, { name: 'WWWWWW', points: 100, won: 6 }];
const question = {
  players, category: 'LITERATURE', left: 37, message: 'WWWWWW, select answer A, B, C, or D.',
  question: long, answers: ['Mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm', 'B', 'C', 'D'],
};
const waits = [
  ['turn', { players, message: 'Your turn, WWWWWW.  Press any key.' }, 1],
  ['any_key', { players, message: 'Press any key to stop the spinner.' }, 1],
  ['answer', question, 4],
  ['after_miss', { ...question, left: 0, message: 'Sorry, wrong answer.  Press any key.' }, 2],
];

let browser, host;
before(async () => {
  browser = await startBrowser();
  host = await startProbe();
  host.say('seat ANN');
  await host.out.heard(/^seat 0$/);
});
after(async () => {
  await browser?.close();
  host?.stop();
});

// What is cut or off screen, and how wide the page is.
const misfits = (page, what) => page.evaluate((what) => {
  const found = [];
  for (const e of document.querySelectorAll('button, input, label, #note, #status, #left, #question')) {
    if (!e.checkVisibility() || e.getBoundingClientRect().width <= 1) continue;
    const r = e.getBoundingClientRect();
    const name = `${what}: "${e.textContent || e.id}"`;
    if (r.left < -0.5 || r.right > innerWidth + 0.5 || r.top < -0.5) found.push(`${name} is off screen (${r.left}-${r.right})`);
    if (e.tagName === 'BUTTON' && (e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1)) {
      found.push(`${name} is cut (${e.scrollWidth} x ${e.scrollHeight} in ${e.clientWidth} x ${e.clientHeight})`);
    }
  }
  if (document.documentElement.scrollWidth > innerWidth) found.push(`${what}: the page is ${document.documentElement.scrollWidth} px wide`);
  return found;
}, what);

test('the phone page fits 320 px in every language', async () => {
  assert.ok(languages.length >= 17, `the catalogs in ${locale}: ${languages}`);
  const found = [];
  // A seated phone, loaded again in each language: its token keeps its seat.
  const seated = await openPhone(browser, host.url, { width: 320, height: 568 });
  await takeSeat(seated, 'wwwwww');
  for (const language of languages) {
    const words = catalogWords(language);
    host.say(`texts ${JSON.stringify(words)}`);
    const phone = await openPhone(browser, host.url, { width: 320, height: 568 });
    await says(phone, '#join button[type=submit]', words['Take a seat']);
    await phone.locator('#name').fill('ANN');
    await phone.locator('#join button[type=submit]').tap();
    await says(phone, '#note', words['That name is taken.']);
    found.push(...await misfits(phone, `${language}, the form`));
    await phone.context().close();

    await seated.reload();
    await says(seated, '#title', 'Wwwwww');
    for (const [kind, screen, buttons] of waits) {
      host.shows(gameScreen(screen));
      host.waits(kind, 1);
      await seated.waitForFunction((n) => document.querySelectorAll('#buttons button').length === n, buttons);
      found.push(...await misfits(seated, `${language}, ${kind}`));
    }
  }
  assert.deepEqual(found, []);
});
