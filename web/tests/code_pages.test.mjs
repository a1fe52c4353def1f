// A set written in another code page than the PC's own, in a real browser: a
// Cyrillic set (code page 866) made from the demo's tables, opened with "Open
// a game". Its letters show on the screen and in the canvas with their own
// glyphs, not code page 437's of the same bytes, and a name typed through a
// Russian layout's key events reaches the game as the page's letters. With the
// bar's language set to Russian or Greek, a Russian (866) or Greek (737) set
// plays in that language.
//
// Environment: as helpers.mjs; QUIZ_WEB_SCREENSHOT_CYRILLIC=PATH saves the
// Cyrillic question there (the README's picture: docs/images/web-cyrillic.png).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import {
  session, site, startBrowser, stopBrowser, shown, press, answer, pageFile, quitToWinner, champions, endOfProgram,
} from './helpers.mjs';

const QuizLanguage = createRequire(import.meta.url)('../language.js');

const TABLES = ['DEMO.CFG', 'DEMO1.DBF', 'DEMO2.DBF', 'DEMO3.DBF', 'DEMO4.DBF', 'DEMO5.DBF', 'DEMO6.DBF',
                'DEMO.HOF', 'DEMO.HPX', 'DEMO.HNX'];
// The dBASE language-driver byte (header byte 29) that names a table's code page.
const DRIVER = { 437: 0x01, 866: 0x65, 737: 0x6a };

// A set's words in its language, in that language's code page: one question a
// category, which every question of the category's table becomes; A is right.
const RUSSIAN = {
  page: 866,
  gameName: 'ВИКТОРИНА',
  title: 'Русская викторина',
  categories: ['ГЕОГРАФИЯ', 'ИСТОРИЯ', 'НАУКА', 'СПОРТ', 'ИСКУССТВО', 'ЛИТЕРАТУРА'],
  questions: [
    ['Какая река самая длинная', 'в Европе?', '', 'Волга', 'Дунай', 'Днепр', 'Урал'],
    ['В каком году основан', 'Санкт-Петербург?', '', '1703', '1612', '1812', '1905'],
    ['Какой газ нужен', 'для дыхания?', '', 'Кислород', 'Азот', 'Гелий', 'Водород'],
    ['Сколько игроков в', 'футбольной команде', 'на поле?', 'Одиннадцать', 'Десять', 'Девять', 'Двенадцать'],
    ['Кто написал картину', '"Грачи прилетели"?', '', 'Саврасов', 'Репин', 'Шишкин', 'Левитан'],
    ['Кто написал роман', '"Война и мир"?', '', 'Толстой', 'Достоевский', 'Чехов', 'Гоголь'],
  ],
};
const GREEK = {
  page: 737,
  gameName: 'ΓΝΩΣΕΙΣ',
  title: 'Ελληνικό κουίζ',
  categories: ['ΓΕΩΓΡΑΦΙΑ', 'ΙΣΤΟΡΙΑ', 'ΕΠΙΣΤΗΜΗ', 'ΑΘΛΗΤΙΣΜΟΣ', 'ΤΕΧΝΗ', 'ΛΟΓΟΤΕΧΝΙΑ'],
  questions: [
    ['Ποιο είναι το ψηλότερο', 'βουνό της Ελλάδας;', '', 'Όλυμπος', 'Παρνασσός', 'Πίνδος', 'Άθως'],
    ['Σε ποια πόλη έγιναν οι', 'πρώτοι σύγχρονοι', 'Ολυμπιακοί Αγώνες;', 'Αθήνα', 'Παρίσι', 'Λονδίνο', 'Ρώμη'],
    ['Ποιο αέριο χρειαζόμαστε', 'για να αναπνέουμε;', '', 'Οξυγόνο', 'Άζωτο', 'Ήλιο', 'Υδρογόνο'],
    ['Πόσοι παίκτες παίζουν', 'σε μια ομάδα', 'ποδοσφαίρου;', 'Έντεκα', 'Δέκα', 'Εννέα', 'Δώδεκα'],
    ['Ποιος ζωγράφισε', 'τη Μόνα Λίζα;', '', 'Ντα Βίντσι', 'Πικάσο', 'Βαν Γκογκ', 'Μονέ'],
    ['Ποιος έγραψε', 'την Οδύσσεια;', '', 'Όμηρος', 'Σοφοκλής', 'Πλάτων', 'Αισχύλος'],
  ],
};
const PLAYER = 'Иван';
// The keys a Russian (ЙЦУКЕН) layout types the player's name with.
const RUSSIAN_KEYS = { И: 'KeyB', в: 'KeyD', а: 'KeyF', н: 'KeyY' };

// Text in a code page through iconv (glibc's tables), so the test holds no copy of the page.
function inPage(text, page) {
  try {
    return new Uint8Array(execFileSync('iconv', ['-f', 'UTF-8', '-t', `CP${page}`], { input: text }));
  } catch (e) {
    assert.fail(`code page ${page} cannot hold "${text}"`);
  }
}

// Writes a table's character fields, in every record, padded with blanks.
function writeFields(bytes, values, page) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const count = view.getUint32(4, true);
  const headerLength = view.getUint16(8, true);
  const recordLength = view.getUint16(10, true);
  let offset = 1;
  for (let p = 32; p + 32 <= headerLength && bytes[p] !== 0x0d; p += 32) {
    const name = String.fromCharCode(...bytes.subarray(p, p + 11)).replace(/\0.*$/s, '');
    const width = bytes[p + 16];
    if (name in values) {
      const text = inPage(values[name], page);
      assert.ok(text.length <= width, `${values[name]} is wider than ${name}`);
      for (let r = 0; r < count; r++) {
        const at = headerLength + r * recordLength + offset;
        bytes.fill(0x20, at, at + width);
        bytes.set(text, at);
      }
    }
    offset += width;
  }
}

// The demo's tables rewritten in a language as the set CP<page>, their headers naming that page.
function setIn(demo, language, codePage = language.page) {
  return TABLES.map((name) => {
    const bytes = Uint8Array.from(demo[name]);
    if (name === 'DEMO.CFG') {
      writeFields(bytes, { NAME: language.gameName, TITLE: language.title,
                           ...Object.fromEntries(language.categories.map((c, i) => [`CAT${i + 1}`, c])) },
                  language.page);
    }
    const category = /^DEMO(\d)\.DBF$/.exec(name);
    if (category) {
      const [line1, line2, line3, a, b, c, d] = language.questions[category[1] - 1];
      writeFields(bytes, { LINE_1: line1, LINE_2: line2, LINE_3: line3, ANSWER_A: a, ANSWER_B: b, ANSWER_C: c,
                           ANSWER_D: d, CORRECT: 'A' }, language.page);
    }
    if (!/\.(HPX|HNX)$/.test(name)) bytes[29] = DRIVER[codePage];  // indexes have no such byte
    return { name: name.replace('DEMO', `CP${codePage}`), mimeType: 'application/octet-stream',
             buffer: Buffer.from(bytes) };
  });
}

// The demo's tables, as the page's program holds them.
const demoTables = async () =>
  Object.fromEntries(await Promise.all(TABLES.map(async (n) => [n, await pageFile(`/demo/${n}`)])));

// Opens a set of one's own; the page keeps it and plays it after a reload.
async function openSet(files) {
  await Promise.all([session.page.waitForEvent('load'), session.page.setInputFiles('#files', files)]);
  await session.page.waitForFunction(() => QuizPage.state().running);
}

// The RGBA pixels of one 9 x 16 cell of the canvas.
const cellPixels = (row, col) => session.page.evaluate(([r, c]) =>
  Array.from(document.getElementById('screen').getContext('2d').getImageData(c * 9, r * 16, 9, 16).data), [row, col]);

// Types a character as a key of another layout (its letter -> the physical
// key's code): a real keydown with that key and code, as the browser gets it
// from such a layout.
async function typeOnLayout(cdp, text, keys) {
  for (const ch of text) {
    const shift = ch !== ch.toLowerCase();
    const key = { key: ch, code: keys[ch], modifiers: shift ? 8 : 0, windowsVirtualKeyCode: keys[ch].charCodeAt(3) };
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', text: ch, unmodifiedText: ch, ...key });
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...key });
  }
}

before(startBrowser);
after(stopBrowser);

test('a Cyrillic set shows its own letters and takes a Russian name', async (t) => {
  const { page, url } = session;
  await page.goto(url);
  await page.waitForFunction(() => QuizPage.state().running);
  const demo = await demoTables();

  // The same bytes as code page 437 first: the title's first letter, 'Р' in 866, is 'É' there.
  await openSet(setIn(demo, RUSSIAN, 437));
  await shown('Éπßß¬á∩');
  await page.waitForTimeout(200);  // the frame the screen's text is in has reached the canvas
  const titleAt = [24, 22];
  const cp437Cell = await cellPixels(...titleAt);

  await openSet(setIn(demo, RUSSIAN));
  await shown(RUSSIAN.title);
  await shown(RUSSIAN.gameName);
  await page.waitForTimeout(200);
  const cp866Cell = await cellPixels(...titleAt);
  assert.notDeepEqual(cp866Cell, cp437Cell, "the title's 'Р' is drawn with code page 437's glyph of its byte");
  assert.ok(new Set(cp866Cell).size > 2, "the title's 'Р' has no glyph");

  await press('Space');
  await shown('How many players? (1-4):');
  await answer('1');
  await shown("Enter the first player's name:");
  const cdp = await page.context().newCDPSession(page);
  await typeOnLayout(cdp, PLAYER, RUSSIAN_KEYS);
  await cdp.detach();
  await press('Enter');
  await shown('Would you like the sound on? (Y/N) :');
  await answer('n');

  await t.test('the question and its answers show in Russian', async () => {
    await shown(`Your turn, ${PLAYER}.  Press any key.`);
    await press('Space');
    await shown('Press any key to stop the spinner.');
    await press('Space');
    await shown('select answer A, B, C, or D.');
    const text = await page.evaluate(() => QuizPage.screen().text.join('\n'));
    const question = RUSSIAN.questions.find((q) => text.includes(q[0]));
    assert.ok(question, `no question of the set shows:\n${text}`);
    for (const line of question.filter((l) => l)) assert.ok(text.includes(line), `"${line}" does not show:\n${text}`);
    if (process.env.QUIZ_WEB_SCREENSHOT_CYRILLIC) {
      await page.locator('#screen').screenshot({ path: process.env.QUIZ_WEB_SCREENSHOT_CYRILLIC });
    }
    await press('a');
    await shown('You have won');
  });

  await t.test('the name typed through the Russian layout is the winner and a champion, upper-cased', async () => {
    await quitToWinner(PLAYER);
    assert.match(await champions(), new RegExp(`1\\. {2}${PLAYER.toUpperCase()} `));
    assert.equal(await endOfProgram(), 0);
  });
});

test('in Russian the game, the bar and the screen reader speak Russian on the Cyrillic set', async () => {
  const { page } = session;
  // The Cyrillic set is still this tab's; the bar's language list starts the page afresh in Russian.
  await Promise.all([page.waitForEvent('load'), page.selectOption('#language', 'ru')]);
  await page.waitForFunction(() => QuizPage.state().running);
  assert.equal(await page.textContent('#open'), 'Открыть игру');
  assert.equal(await page.getAttribute('#reader-screen', 'aria-label'), 'Экран как текст');
  await shown(RUSSIAN.title);
  await press('Space');
  await shown('Сколько игроков? (1-4):');
  await answer('1');
  await shown('Имя первого игрока:');
  await answer('Anna');
  await shown('Включить звук? (Д/Н) :');
  await answer('n');
  await shown('Твой ход, Anna. Нажми клавишу.');
  await press('Space');
  await shown('Останови колесо: нажми клавишу.');
  await press('Space');
  await shown('Anna, выбери A, B, C, D или F7-F10.');
  await press('a');  // every question's answer is A
  const line = await shown('Ты получаешь');
  const said = await page.textContent('#reader-assertive');
  const points = /Ты получаешь (\d+) оч/.exec(await page.evaluate(() => QuizPage.screen().text[2]))[1];
  assert.match(said, new RegExp(`^верно, ${points} оч(ко|ка|ков)$`), `the screen reader said "${said}"`);
  assert.ok(line > 0);
});

// The words of the site's catalog for a language: say(English, values...) its
// first form, %s filled in turn; say.forms(English) every form.
function catalog(code) {
  const { messages } = QuizLanguage.parseCatalog(new Uint8Array(fs.readFileSync(path.join(site, 'locale', `${code}.mo`))));
  const forms = (english) => {
    assert.ok(messages.get(english)?.[0], `the ${code} catalog has "${english}"`);
    return messages.get(english);
  };
  const say = (english, ...values) => values.reduce((text, value) => text.replace('%s', value), forms(english)[0]);
  return Object.assign(say, { forms });
}

// Waits until the screen's text matches.
async function shownMatching(pattern) {
  try {
    await session.page.waitForFunction((p) => new RegExp(p).test(QuizPage.screen()?.text.join('\n') ?? ''),
                                       pattern.source, { polling: 'raf', timeout: 60000 });
  } catch (e) {
    throw new Error(`${pattern} never showed. The screen:\n${await session.page.evaluate(() => QuizPage.screen()?.text.join('\n'))}`);
  }
}

test('in Greek the bar and the game speak Greek on a Greek set, α answers A, a whole turn and the next', async () => {
  const { page, url } = session;
  const el = catalog('el');
  await page.goto(url);
  await page.waitForFunction(() => QuizPage.state().running);
  await openSet(setIn(await demoTables(), GREEK));
  await shown(GREEK.title);
  await Promise.all([page.waitForEvent('load'), page.selectOption('#language', 'el')]);
  await page.waitForFunction(() => QuizPage.state().running);
  for (const [selector, english] of [['#open', 'Open a game'], ['#download', 'Download'], ['#mute', 'Sound'],
                                     ['#language-label', 'Language']]) {
    assert.equal((await page.textContent(selector)).trim(), el(english), `${selector} in Greek`);
  }
  assert.equal(await page.getAttribute('#reader-screen', 'aria-label'), el('The screen as text'));

  await shown(GREEK.title);
  await shown(GREEK.gameName);
  await press('Space');
  await shown(el('How many players? (1-4): ').trim());
  await answer('1');
  await shown(el("Enter the first player's name: ").trim());
  await answer('Anna');
  await shown(el('Would you like the sound on? (Y/N) : ').trim());
  await answer('n');
  const turn = el(' Your turn, %s.  Press any key.', 'Anna').trim();
  await shown(turn);
  for (const title of ['COUNTER', 'PLAYERS', 'SPINNER']) await shown(el(title));
  await press('Space');
  await shown(el(' Press any key to stop the spinner.').trim());
  await press('Space');
  await shown(el('%s, select answer A, B, C, or D.', 'Anna'));
  await shown(el('QUESTIONS'));
  await shown(el('ANSWERS'));
  const text = await page.evaluate(() => QuizPage.screen().text.join('\n'));
  const question = GREEK.questions.find((q) => text.includes(q[0]));
  assert.ok(question, `no question of the set shows:\n${text}`);
  for (const line of question.filter((l) => l)) assert.ok(text.includes(line), `"${line}" does not show:\n${text}`);
  // Every question's answer is A, typed as a Greek layout's α.
  const cdp = await page.context().newCDPSession(page);
  await typeOnLayout(cdp, 'α', { α: 'KeyA' });
  await cdp.detach();
  const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  const won = el.forms('You have won %d points.').map((f) => escaped(f).replace('%d', '\\d+')).join('|');
  await shownMatching(new RegExp(`${escaped(el('Correct.  ').trim())}\\s+(${won})`));
  await shown(turn);  // the next turn
});
