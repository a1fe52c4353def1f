// What the room's browser tests share: Debian's chromium driven by
// playwright-core (the browser edition's, from web/node_modules), phones as
// touch pages at a phone's size, hosts on 127.0.0.1 only (the stand-in host
// driven line by line, or the game itself in tmux), and a game screen drawn
// as the game's windows lay it out.
//
// Environment: CHROMIUM (default /usr/bin/chromium).
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '..', '..');
const { chromium } = createRequire(path.join(root, 'web', 'package.json'))('playwright-core');

const patience = 30000;  // only a hang reaches it

export async function startBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // The closed network refuses the browser's own background connections.
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}

// A phone: a touch page of its own (its own storage) at a phone's size.
export async function openPhone(browser, url, viewport = { width: 390, height: 844 }) {
  const context = await browser.newContext({ viewport, hasTouch: true, isMobile: true, deviceScaleFactor: 3 });
  const page = await context.newPage();
  page.on('pageerror', (e) => console.log(`phone page error: ${e.message}`));
  await page.goto(url);
  return page;
}

// Waits until the element's text matches.
export async function says(page, selector, pattern) {
  const source = pattern instanceof RegExp ? pattern.source : pattern.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  try {
    await page.waitForFunction(([s, p]) => new RegExp(p).test(document.querySelector(s)?.textContent ?? ''),
                               [selector, source], { timeout: patience });
  } catch (e) {
    const [text, note, link] = await page.evaluate((s) => [s, '#note', '#link'].map((q) => {
      const e = document.querySelector(q);
      return e && !e.hidden ? e.textContent : '';
    }), selector);
    throw new Error(`${selector} never said ${pattern}; it says ${JSON.stringify(text)} ` +
                    `(the phone's note: ${JSON.stringify(note)}, link: ${JSON.stringify(link)})`);
  }
}

// Takes a seat: the code is in the address, the name typed (the game's
// names begin with a capital).
export async function takeSeat(page, name) {
  await page.locator('#name').fill(name);
  await page.locator('#join button[type=submit]').tap();
  await says(page, '#title', new RegExp(`^${name[0].toUpperCase()}${name.slice(1)}$`));
}

// Taps the page's button whose text begins so, once it is there and enabled.
export async function tapButton(phone, text) {
  const b = phone.locator('#buttons button', { hasText: text });
  await b.waitFor();
  await phone.waitForFunction((t) => [...document.querySelectorAll('#buttons button')]
    .some((b) => b.textContent.startsWith(t) && !b.disabled), text, { timeout: patience });
  await b.first().tap();
}

// The question a phone shows, as the right and a wrong answer: the test
// set's question n of category c has the answer "ABCD"[(c + n) % 4].
export async function answerOf(phone) {
  await says(phone, '#question', /Question [1-6]\.[1-3] line 1/);
  const [, c, n] = /Question ([1-6])\.([1-3]) line 1/.exec(await phone.locator('#question').textContent());
  return { right: 'ABCD'[(Number(c) + Number(n)) % 4], wrong: 'ABCD'[(Number(c) + Number(n) + 1) % 4] };
}

// The words of the game's catalog for a language, as the game built beside
// QUIZWHEEL has it: {English: translation (its first form)}.
export function catalogWords(language) {
  const QuizLanguage = createRequire(import.meta.url)(path.join(root, 'web', 'language.js'));
  const mo = path.join(path.dirname(process.env.QUIZWHEEL), 'locale', language, 'LC_MESSAGES', 'quizwheel.mo');
  const { messages } = QuizLanguage.parseCatalog(fs.readFileSync(mo));
  return Object.fromEntries([...messages].filter(([english, forms]) => english && forms[0]).map(([e, forms]) => [e, forms[0]]));
}

// ---- Hosts.

// Lines a program writes, with a wait for the next that matches.
class Lines {
  constructor(stream) {
    this.lines = [];
    this.next = 0;
    this.waiters = [];
    readline.createInterface({ input: stream }).on('line', (line) => {
      this.lines.push(line);
      for (const w of this.waiters.splice(0)) w();
    });
  }
  // The next line from here on that matches, as its match; the lines before
  // it are passed over.
  async heard(pattern, timeout = patience) {
    const deadline = Date.now() + timeout;
    for (;;) {
      for (; this.next < this.lines.length; this.next++) {
        const m = pattern.exec(this.lines[this.next]);
        if (m) {
          this.next++;
          return m;
        }
      }
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`never heard ${pattern}; heard:\n${this.lines.join('\n')}`);
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, left);
        this.waiters.push(() => { clearTimeout(timer); resolve(); });
      });
    }
  }
  any(pattern) { return this.lines.some((l) => pattern.test(l)); }
}

// The stand-in host (room_host_probe): the room's server, told on its
// standard input what the game would do.
export async function startProbe() {
  const program = process.env.ROOM_HOST_PROBE;
  assert.ok(program, 'ROOM_HOST_PROBE names the stand-in host');
  const child = spawn(program, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const out = new Lines(child.stdout);
  const [, port, code] = await out.heard(/^ready (\d+) (\w+)$/);
  return {
    port: Number(port),
    code,
    url: `http://127.0.0.1:${port}/?code=${code}`,
    out,
    say: (line) => child.stdin.write(`${line}\n`),
    waits: (kind, seat) => child.stdin.write(`wait ${kind} ${seat}\n`),
    shows: (screen) => child.stdin.write(`tell ${JSON.stringify({ type: 'screen', ...screen })}\n`),
    stop: () => { child.stdin.end(); child.kill(); },
  };
}

// ---- The game's screen, laid out as the game's windows are.

function blankScreen() {
  return { cells: Array.from({ length: 25 }, () => Array(80).fill(' ')), attrs: new Uint8Array(2000).fill(0x1f) };
}
function put(s, row, col, text, attr) {
  [...text].forEach((c, i) => {
    s.cells[row][col + i] = c;
    if (attr !== undefined) s.attrs[row * 80 + col + i] = attr;
  });
}
function box(s, top, left, bottom, right, title = '') {
  put(s, top, left, `╔${'═'.repeat(right - left - 1)}╗`);
  if (title) put(s, top, left + ((right - left - title.length) >> 1), title);
  for (let r = top + 1; r < bottom; r++) put(s, r, left, `║${' '.repeat(right - left - 1)}║`);
  put(s, bottom, left, `╚${'═'.repeat(right - left - 1)}╝`);
}

// { message, category, categories, question, answers, left, players: [{name, points, won}] }
export function gameScreen(view) {
  const s = blankScreen();
  box(s, 1, 17, 3, 58);
  put(s, 2, 18, view.message || '');
  box(s, 1, 2, 22, 14, 'COUNTER');
  for (let i = 0; i < (view.left || 0); i++) put(s, 21 - Math.floor(i / 5), 8 + (i % 5), '█');
  box(s, 1, 61, 22, 77, 'SPINNER');
  (view.categories || ['HISTORY', 'SCIENCE', 'SPORT', 'MUSIC', 'FILM', 'NATURE']).forEach((c, i) => {
    put(s, 3 + 3 * i, 62, c.padEnd(15), c === view.category ? 0x70 : 0x1f);
  });
  if (view.question) {
    box(s, 5, 17, 9, 58, 'QUESTIONS');
    put(s, 6, 18, view.question);
    box(s, 11, 17, 16, 58, 'ANSWERS');
    view.answers.forEach((a, i) => put(s, 12 + i, 19, `${'ABCD'[i]}. ${a}`));
  }
  box(s, 18, 17, 22, 58, 'PLAYERS');
  (view.players || []).forEach((p, i) => {
    put(s, 19, 22 + 9 * i, p.name);
    put(s, 20, 22 + 9 * i, '■'.repeat(p.won || 0));
    put(s, 21, 22 + 9 * i, String(p.points).padStart(5));
  });
  return {
    rows: s.cells.map((r) => r.join('')),
    attrs: Buffer.from(s.attrs).toString('base64'),
    cursor: { row: 2, col: 18, shown: false },
  };
}

// ---- The game itself, in tmux.

export const tmux = {
  socket: null,
  run(...args) { return execFileSync('tmux', ['-S', this.socket, '-f', '/dev/null', '-u', ...args], { encoding: 'utf8' }); },
  pane() { return this.run('capture-pane', '-p', '-t', 'quiz'); },
  keys(...keys) { this.run('send-keys', '-t', 'quiz', ...keys); },
  // Waits until the pane shows one of the texts; returns it.
  async shows(texts, timeout = patience) {
    const deadline = Date.now() + timeout;
    for (;;) {
      const pane = this.pane();
      const found = [texts].flat().find((t) => pane.includes(t));
      if (found) return found;
      if (Date.now() > deadline) throw new Error(`${JSON.stringify(texts)} never showed; the pane:\n${pane}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  },
};

// A port free on 127.0.0.1 now, for a host that takes no port 0.
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export function scratchFolder() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'room-e2e-'));
}

// The game itself with a room on 127.0.0.1, in tmux in a new scratch folder,
// its set written there as QUIZ; the lobby's address and code once it shows them.
// setOptions go to write_game_set (--russian), gameOptions before the game's own
// (--language ru).
export async function startGame({ setOptions = [], gameOptions = [] } = {}) {
  const work = scratchFolder();
  execFileSync(process.env.WRITE_GAME_SET, [work, 'QUIZ', ...setOptions]);
  tmux.socket = path.join(work, 'tmux.sock');
  tmux.run('new-session', '-d', '-s', 'quiz', '-x', '80', '-y', '25', '-c', work,
           `env -i PATH=/usr/bin:/bin HOME=${work} XDG_STATE_HOME=${work}/state LANG=C.UTF-8 TERM=screen-256color sh`);
  tmux.keys(`${process.env.QUIZWHEEL} ${gameOptions.join(' ')} --room --listen 127.0.0.1 --port ${await freePort()} QUIZ; ` +
            'echo EXIT=$?', 'Enter');
  await tmux.shows('/screen?code=');
  const pane = tmux.pane();
  const [, address] = /http:\/\/(127\.0\.0\.1:\d+)/.exec(pane);
  const [, code] = /\/screen\?code=(\w{4})/.exec(pane);
  return { work, address, code, url: `http://${address}/?code=${code}` };
}

// The names in the set's hall of fame, as dbfread (not our code) reads them.
export function hallOfFame(work) {
  return execFileSync('/usr/bin/python3', ['-c', `
import sys
from dbfread import DBF
for record in DBF(sys.argv[1], encoding="cp437"):
    print(record["NAME"].strip())
`, path.join(work, 'QUIZ.HOF')], { encoding: 'utf8' }).split('\n');
}
