// What the browser tests share: the page served on 127.0.0.1, Debian's
// chromium driven by playwright-core, and the steps of a game through real
// key events. The steps work on session.page unless given another page (on).
//
// Environment: QUIZ_WEB_SITE (default ../../build-web/site), CHROMIUM
// (default /usr/bin/chromium).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const site = process.env.QUIZ_WEB_SITE || path.join(here, '..', '..', 'build-web', 'site');

export const session = { server: null, browser: null, page: null, url: null };

export function serve() {
  return new Promise((resolve, reject) => {
    session.server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', site],
                   { stdio: ['ignore', 'pipe', 'ignore'] });
    session.server.on('error', reject);
    session.server.stdout.on('data', (data) => {
      const m = /port (\d+)/.exec(String(data));
      if (m) resolve(`http://127.0.0.1:${m[1]}/`);
    });
  });
}

// Every oscillator the page starts, with its frequency and type: the hook
// around WebAudio through which the tones are checked.
export function recordTones() {
  window.__tones = [];
  const start = OscillatorNode.prototype.start;
  OscillatorNode.prototype.start = function (...args) {
    window.__tones.push({ hz: this.frequency.value, type: this.type, at: performance.now() });
    return start.apply(this, args);
  };
  // Seen after the page's own handler: whether it kept the key from the browser.
  window.addEventListener('keydown', (e) => { window.__keptFromBrowser = e.defaultPrevented; });
}

// The helpers work on the first page unless given another (on).
export const screenText = (on = session.page) => on.evaluate(() => QuizPage.screen()?.text.join('\n') ?? '');

// Waits until the screen shows the text; returns the page's clock (ms) at the
// first animation frame that showed it.
export async function shown(text, timeout = 60000, on = session.page) {
  try {
    const handle = await on.waitForFunction(
      (t) => { const s = QuizPage.screen(); return s && s.text.join('\n').includes(t) && performance.now(); },
      text, { polling: 'raf', timeout });
    return await handle.jsonValue();
  } catch (e) {
    throw new Error(`"${text}" never showed. The screen:\n${await screenText(on)}\n${e.message}`);
  }
}

export const press = (key, on = session.page) => on.keyboard.press(key);
export async function answer(text, on = session.page) {
  await on.keyboard.type(text);
  await press('Enter', on);
}

export const pageFile = (name, on = session.page) => on.evaluate((n) => Array.from(Module.FS.readFile(n)), name).then((a) => new Uint8Array(a));

// Everything kept in IndexedDB: each path and its contents' SHA-256 ('folder' for a folder).
export const keptInBrowser = (on = session.page) => on.evaluate(() => new Promise((resolve, reject) => {
  const open = indexedDB.open('/game');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const store = open.result.transaction('FILE_DATA').objectStore('FILE_DATA');
    const keys = store.getAllKeys();
    const values = store.getAll();
    values.onsuccess = async () => {
      open.result.close();
      const kept = {};
      for (const [i, key] of keys.result.entries()) {
        const contents = values.result[i].contents;
        kept[key] = contents ? [...new Uint8Array(await crypto.subtle.digest('SHA-256', contents))]
          .map((b) => b.toString(16).padStart(2, '0')).join('') : 'folder';
      }
      resolve(kept);
    };
  };
}));

// The records of a dBASE III table as {FIELD: text}.
export function readTable(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const text = (from, to) => String.fromCharCode(...bytes.subarray(from, to));
  const count = view.getUint32(4, true);
  const headerLength = view.getUint16(8, true);
  const fields = [];
  let offset = 1;
  for (let p = 32; p + 32 <= headerLength && bytes[p] !== 0x0d; p += 32) {
    const type = text(p + 11, p + 12);
    const width = type === 'C' ? view.getUint16(p + 16, true) : bytes[p + 16];
    fields.push({ name: text(p, p + 11).replace(/\0.*$/s, ''), offset, width });
    offset += width;
  }
  const records = [];
  for (let r = 0; r < count; r++) {
    const base = headerLength + r * offset;
    records.push(Object.fromEntries(fields.map((f) => [f.name, text(base + f.offset, base + f.offset + f.width)])));
  }
  return records;
}

// The right answer's letter for the question on screen, looked up by its four answers.
export async function rightAnswer() {
  const rows = (await screenText()).split('\n').slice(12, 16).map((r) => r.slice(21, 57).trim());
  for (let n = 1; n <= 6; n++) {
    for (const q of readTable(await pageFile(`/game/DEMO/DEMO${n}.DBF`))) {
      const answers = ['ANSWER_A', 'ANSWER_B', 'ANSWER_C', 'ANSWER_D'].map((f) => q[f].slice(0, 36).trim());
      if (answers.every((a, i) => a === rows[i])) return q.CORRECT.trim()[0].toUpperCase();
    }
  }
  throw new Error(`no question has the answers ${JSON.stringify(rows)}`);
}

// CPU seconds used so far by each kind of browser process (browser, renderer, GPU, ...).
export async function cpuSeconds() {
  const cdp = await session.browser.newBrowserCDPSession();
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  await cdp.detach();
  const byType = {};
  for (const p of processInfo) byType[p.type] = (byType[p.type] || 0) + p.cpuTime;
  return byType;
}

// The renderer's share of a core over ms milliseconds.
export async function rendererShare(ms) {
  const before = await cpuSeconds();
  const from = performance.now();
  await new Promise((resolve) => setTimeout(resolve, ms));
  const after = await cpuSeconds();
  return (after.renderer - before.renderer) / ((performance.now() - from) / 1000);
}

// From the turn prompt to the countdown; returns when the countdown started.
export async function playUntilQuestion(player) {
  await shown(`Your turn, ${player}.  Press any key.`);
  await press('Space');
  await shown('Press any key to stop the spinner.');
  await press('Space');
  return shown('select answer A, B, C, or D.');
}

// From the question of how many play to the first turn of one player, without sound.
export async function onePlayer(player, on = session.page) {
  await answer('1', on);
  await answer(player, on);
  await shown('Would you like the sound on? (Y/N) :', 60000, on);
  await answer('n', on);
}

// F3 at the turn prompt and yes: the winner's screen.
export async function quitToWinner(player, on = session.page) {
  await shown(`Your turn, ${player}.`, 60000, on);
  await press('F3', on);
  await shown('Would you like to quit now? (Y/N) :', 60000, on);
  await answer('y', on);
  await shown('THE WINNER IS', 60000, on);
  await shown(player.toUpperCase(), 60000, on);
}

// On from the winner to the champions; returns the list's screen.
export async function champions(on = session.page) {
  await press('Space', on);  // the victory melody stops after its first play
  await shown('THE ALL-TIME CHAMPIONS:', 60000, on);
  return screenText(on);
}

export async function quitToChampions(player) {
  await quitToWinner(player);
  return champions();
}

// A key ends the program's last wait; returns its exit status once the files are kept.
export async function endOfProgram(on = session.page) {
  // The champions' list drops what was typed before it waits (a key typed
  // while the results are written would be lost): press once it asks.
  await on.waitForFunction(() => QuizPage.state().expected === 'any_key', null, { timeout: 30000 });
  await press('Space', on);
  await on.waitForFunction(() => QuizPage.state().saved, null, { timeout: 10000 });
  return on.evaluate(() => QuizPage.state().endedStatus);
}

// Serves the site, starts the browser and opens session.page in a context
// with the given options (a viewport, touch, ...).
// browserArgs: more of chromium's switches, as cold_start.mjs gives.
export async function startBrowser(contextOptions = {}, browserArgs = []) {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), `no page in ${site}: build it with web/build`);
  session.url = await serve();
  session.browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // The closed network refuses the browser's own background connections.
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', ...browserArgs],
  });
  const context = await session.browser.newContext({ viewport: { width: 1500, height: 950 }, acceptDownloads: true,
                                                     ...contextOptions });
  await context.addInitScript(recordTones);
  session.page = await context.newPage();
  session.page.on('pageerror', (e) => console.log(`page error: ${e.message}`));
  return session.page;
}

export async function stopBrowser() {
  await session.browser?.close();
  session.server?.kill();
}
