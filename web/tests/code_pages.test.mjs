// A set written in another code page than the PC's own, in a real browser: a
// Cyrillic set (code page 866) made from the demo's tables, opened with "Open
// a game". Its letters show on the screen and in the canvas with their own
// glyphs, not code page 437's of the same bytes, and a name typed through a
// Russian layout's key events reaches the game as the page's letters.
//
// Environment: as helpers.mjs; QUIZ_WEB_SCREENSHOT_CYRILLIC=PATH saves the
// Cyrillic question there (the README's picture: docs/images/web-cyrillic.png).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  session, startBrowser, stopBrowser, shown, press, answer, pageFile, quitToWinner, champions, endOfProgram,
} from './helpers.mjs';

const TABLES = ['DEMO.CFG', 'DEMO1.DBF', 'DEMO2.DBF', 'DEMO3.DBF', 'DEMO4.DBF', 'DEMO5.DBF', 'DEMO6.DBF',
                'DEMO.HOF', 'DEMO.HPX', 'DEMO.HNX'];
// The dBASE language-driver byte (header byte 29) that names a table's code page.
const DRIVER = { 437: 0x01, 866: 0x65 };

const GAME_NAME = 'ВИКТОРИНА';
const TITLE = 'Русская викторина';
const CATEGORIES = ['ГЕОГРАФИЯ', 'ИСТОРИЯ', 'НАУКА', 'СПОРТ', 'ИСКУССТВО', 'ЛИТЕРАТУРА'];
// One question a category; every question of a category's table becomes it.
const QUESTIONS = [
  ['Какая река самая длинная', 'в Европе?', '', 'Волга', 'Дунай', 'Днепр', 'Урал'],
  ['В каком году основан', 'Санкт-Петербург?', '', '1703', '1612', '1812', '1905'],
  ['Какой газ нужен', 'для дыхания?', '', 'Кислород', 'Азот', 'Гелий', 'Водород'],
  ['Сколько игроков в', 'футбольной команде', 'на поле?', 'Одиннадцать', 'Десять', 'Девять', 'Двенадцать'],
  ['Кто написал картину', '"Грачи прилетели"?', '', 'Саврасов', 'Репин', 'Шишкин', 'Левитан'],
  ['Кто написал роман', '"Война и мир"?', '', 'Толстой', 'Достоевский', 'Чехов', 'Гоголь'],
];
const PLAYER = 'Иван';
// The keys a Russian (ЙЦУКЕН) layout types the player's name with.
const RUSSIAN_KEYS = { И: 'KeyB', в: 'KeyD', а: 'KeyF', н: 'KeyY' };

// Code page 866 through the browser's own ibm866 decoder, so the test holds no copy of the page.
const CP866 = new Map([...new TextDecoder('ibm866').decode(Uint8Array.from({ length: 128 }, (_, i) => 0x80 + i))]
  .map((ch, i) => [ch, 0x80 + i]));
function cp866(text) {
  return Uint8Array.from([...text], (ch) => {
    const byte = ch < '\x80' ? ch.charCodeAt(0) : CP866.get(ch);
    assert.ok(byte !== undefined, `code page 866 has no ${ch}`);
    return byte;
  });
}

// Writes a table's character fields, in every record, padded with blanks.
function writeFields(bytes, values) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const count = view.getUint32(4, true);
  const headerLength = view.getUint16(8, true);
  const recordLength = view.getUint16(10, true);
  let offset = 1;
  for (let p = 32; p + 32 <= headerLength && bytes[p] !== 0x0d; p += 32) {
    const name = String.fromCharCode(...bytes.subarray(p, p + 11)).replace(/\0.*$/s, '');
    const width = bytes[p + 16];
    if (name in values) {
      const text = cp866(values[name]);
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

// The demo's tables rewritten in Russian as the set CP<page>, their headers naming that page.
function russianSet(demo, codePage) {
  return TABLES.map((name) => {
    const bytes = Uint8Array.from(demo[name]);
    if (name === 'DEMO.CFG') {
      writeFields(bytes, { NAME: GAME_NAME, TITLE, ...Object.fromEntries(CATEGORIES.map((c, i) => [`CAT${i + 1}`, c])) });
    }
    const category = /^DEMO(\d)\.DBF$/.exec(name);
    if (category) {
      const [line1, line2, line3, a, b, c, d] = QUESTIONS[category[1] - 1];
      writeFields(bytes, { LINE_1: line1, LINE_2: line2, LINE_3: line3, ANSWER_A: a, ANSWER_B: b, ANSWER_C: c,
                           ANSWER_D: d, CORRECT: 'A' });
    }
    if (!/\.(HPX|HNX)$/.test(name)) bytes[29] = DRIVER[codePage];  // indexes have no such byte
    return { name: name.replace('DEMO', `CP${codePage}`), mimeType: 'application/octet-stream',
             buffer: Buffer.from(bytes) };
  });
}

// Opens a set of one's own; the page keeps it and plays it after a reload.
async function openSet(files) {
  await Promise.all([session.page.waitForEvent('load'), session.page.setInputFiles('#files', files)]);
  await session.page.waitForFunction(() => QuizPage.state().running);
}

// The RGBA pixels of one 9 x 16 cell of the canvas.
const cellPixels = (row, col) => session.page.evaluate(([r, c]) =>
  Array.from(document.getElementById('screen').getContext('2d').getImageData(c * 9, r * 16, 9, 16).data), [row, col]);

// Types a character as a key of a Russian layout: a real keydown with that
// key and its physical key's code, as the browser gets it from such a layout.
async function typeRussian(cdp, text) {
  for (const ch of text) {
    const shift = ch !== ch.toLowerCase();
    const key = { key: ch, code: RUSSIAN_KEYS[ch], modifiers: shift ? 8 : 0,
                  windowsVirtualKeyCode: RUSSIAN_KEYS[ch].charCodeAt(3) };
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
  const demo = Object.fromEntries(await Promise.all(TABLES.map(async (n) => [n, await pageFile(`/demo/${n}`)])));

  // The same bytes as code page 437 first: the title's first letter, 'Р' in 866, is 'É' there.
  await openSet(russianSet(demo, 437));
  await shown('Éπßß¬á∩');
  await page.waitForTimeout(200);  // the frame the screen's text is in has reached the canvas
  const titleAt = [24, 22];
  const cp437Cell = await cellPixels(...titleAt);

  await openSet(russianSet(demo, 866));
  await shown(TITLE);
  await shown(GAME_NAME);
  await page.waitForTimeout(200);
  const cp866Cell = await cellPixels(...titleAt);
  assert.notDeepEqual(cp866Cell, cp437Cell, "the title's 'Р' is drawn with code page 437's glyph of its byte");
  assert.ok(new Set(cp866Cell).size > 2, "the title's 'Р' has no glyph");

  await press('Space');
  await shown('How many players? (1-4):');
  await answer('1');
  await shown("Enter the first player's name:");
  const cdp = await page.context().newCDPSession(page);
  await typeRussian(cdp, PLAYER);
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
    const question = QUESTIONS.find((q) => text.includes(q[0]));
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
  await shown(TITLE);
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
