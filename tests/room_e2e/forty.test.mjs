// A class in the room: the game itself (quizwheel --room) in tmux on
// 127.0.0.1 and forty phones, the room's whole count, in two teams playing a
// whole game to the hall of fame: four headless chromium phones (each team's
// first phone, which names it, and one more that joins it from the list) and
// 36 raw WebSockets of this test. The chromium phones play a turn each from
// their pages, each tap counted, and every page follows the game to its
// winner; the raw phones play the rest. Halfway through,
// four sockets that receive the screen and never read come in (the room's two
// big screens and two phones that gave the code): the host must answer the
// phones no slower than before, give or take 100 ms.
//
// Environment (run.sh sets it): QUIZWHEEL, WRITE_GAME_SET; CHROMIUM.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import { startBrowser, openPhone, says, takeSeat, tapButton, answerOf, tmux, startGame, hallOfFame } from './helpers.mjs';

const patience = 30000;
let browser, work, room;

before(async () => {
  room = await startGame();
  room.port = Number(room.address.split(':')[1]);
  work = room.work;
  browser = await startBrowser();
});

after(async () => {
  await browser?.close();
  try { tmux.run('kill-server'); } catch { /* already gone */ }
  fs.rmSync(work, { recursive: true, force: true });
});

// A client's text frame, masked as the protocol asks of a client.
function textFrame(text) {
  const payload = Buffer.from(text);
  const head = payload.length < 126 ? Buffer.from([0x81, 0x80 | payload.length])
    : Buffer.from([0x81, 0x80 | 126, payload.length >> 8, payload.length & 0xff]);
  const mask = crypto.randomBytes(4);
  const masked = Buffer.from(payload.map((b, i) => b ^ mask[i % 4]));
  return Buffer.concat([head, mask, masked]);
}

// The server's frames (unmasked) out of what arrived; the rest is kept.
function* framesOf(state) {
  for (;;) {
    const b = state.pending;
    if (b.length < 2) return;
    let length = b[1] & 0x7f, at = 2;
    if (length === 126) { if (b.length < 4) return; length = b.readUInt16BE(2); at = 4; }
    else if (length === 127) { if (b.length < 10) return; length = Number(b.readBigUInt64BE(2)); at = 10; }
    if (b.length < at + length) return;
    state.pending = b.subarray(at + length);
    yield { opcode: b[0] & 0x0f, text: b.subarray(at, at + length).toString('utf8') };
  }
}

// A socket to the room; heard(message) for each JSON message. With read
// false it never reads once the handshake is in: a viewer whose window fills.
function openSocket(path, heard = () => {}, read = true) {
  return new Promise((resolve, reject) => {
    const request = http.get({
      host: '127.0.0.1', port: room.port, path,
      headers: { Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13',
                 'Sec-WebSocket-Key': crypto.randomBytes(16).toString('base64'), Origin: `http://${room.address}` },
    });
    request.on('upgrade', (response, socket, head) => {
      socket.setNoDelay(true);
      const state = { pending: head };
      const take = () => {
        for (const frame of framesOf(state)) if (frame.opcode === 1) heard(JSON.parse(frame.text));
      };
      socket.on('error', () => {});
      if (read) socket.on('data', (data) => { state.pending = Buffer.concat([state.pending, data]); take(); });
      else socket.pause();
      take();
      resolve({ socket, send: (m) => socket.write(textFrame(JSON.stringify(m))) });
    });
    request.on('response', (r) => reject(new Error(`no socket: ${r.statusCode}`)));
    request.on('error', reject);
  });
}

// A phone: it answers pings, keeps the host's last wait and its seat, and
// remembers when each wait arrived.
class Phone {
  constructor() { this.wait = { wait: 0, kind: 'none', active: -1 }; this.seat = -1; this.listeners = []; }
  async open() {
    this.link = await openSocket('/socket', (m) => this.heard(m));
    return this;
  }
  heard(m) {
    if (m.type === 'ping') this.link.send({ type: 'pong', ping: m.ping });
    if (m.type === 'wait') { this.wait = m; this.waitAt = performance.now(); }
    if (m.type === 'seated') this.seat = m.seat;
    for (const l of [...this.listeners]) l(m);
  }
  next(test) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('the host never said it')), patience);
      timer.unref();  // a teammate's wait left unanswered keeps no test waiting
      const l = (m) => {
        if (!test(m)) return;
        clearTimeout(timer);
        this.listeners.splice(this.listeners.indexOf(l), 1);
        resolve(m);
      };
      this.listeners.push(l);
    });
  }
  async join(message) {
    const answer = this.next((m) => m.type === 'seated' || m.type === 'refused');
    this.link.send({ type: 'join', code: room.code, ...message });
    return answer;
  }
}

const fits = { turn: 'go', any_key: 'go', answer: 'A', after_miss: 'go' };

// Plays until turns turn prompts have been answered: each time the host waits
// for a team, two of its phones tap at once. Returns the slowest time from a
// tap to the host's word that its wait is over, in ms.
async function play(teams, turns) {
  const watcher = teams[0][0];
  const actionable = (m) => m.type === 'wait' && m.active >= 0 && fits[m.kind] && m.wait > handled;
  let slowest = 0, played = 0, handled = 0;
  for (;;) {
    const waiting = actionable(watcher.wait) ? watcher.wait : await watcher.next(actionable);
    handled = waiting.wait;
    if (waiting.kind === 'turn' && played++ === turns) return slowest;
    const team = teams[waiting.active];
    const first = team[Math.floor(Math.random() * team.length)], second = team[(team.indexOf(first) + 1) % team.length];
    const over = (m) => m.type === 'wait' && (m.wait > waiting.wait || m.kind !== waiting.kind);
    const heardBack = first.next(over);
    // Whichever tap reached the host first counted; the other phone is told who answered what.
    const told = (m) => m.type === 'answered' && m.wait === waiting.wait && m.key === fits[waiting.kind];
    const seen = Promise.any([first.next(told), second.next(told)]);
    const sent = performance.now();
    first.link.send({ type: 'tap', key: fits[waiting.kind], wait: waiting.wait });
    second.link.send({ type: 'tap', key: fits[waiting.kind], wait: waiting.wait });
    await heardBack;
    slowest = Math.max(slowest, performance.now() - sent);
    await seen;
  }
}

// The chromium phones' turns, each step a tap on one page that the host
// counts: a raw teammate is told that page's player answered.
async function pagesPlay(pages, teams) {
  const tap = async (who, text) => {
    const { page, name, team } = pages[who];
    const counted = teams[team][0].next((m) => m.type === 'answered' && m.by === name);
    await tapButton(page, text);
    await counted;
  };
  // Red's phone spins, Amy's stops it, Red's answers wrong and Amy's goes on.
  await tmux.shows('Your turn, Red.  Press any key.');
  await tap('red', 'Spin');
  await tap('amy', 'Stop');
  await tap('red', `${(await answerOf(pages.red.page)).wrong}. `);
  await tmux.shows('Sorry, wrong answer.  Press any key.');
  await tap('amy', 'Go on');
  // Blue's spins, Bo's stops it and answers right: Blue keeps the turn.
  await tmux.shows('Your turn, Blue.  Press any key.');
  await tap('blue', 'Spin');
  await tap('bo', 'Stop');
  await tap('bo', `${(await answerOf(pages.bo.page)).right}. `);
  await tmux.shows('Correct.  You have won');
  const [, won] = /You have won (\d+) points/.exec(tmux.pane());
  await tmux.shows('Your turn, Blue.  Press any key.');
  // Every page follows the game: Blue's points, and whose turn it is.
  for (const { page } of Object.values(pages)) {
    await says(page, '#scores', new RegExp(`^Red0Blue${won}\\b`));
    await says(page, '#status', /Blue/);
  }
}

test('forty phones in two teams, four of them chromium, play a whole game, and viewers that never read do not slow the host', async () => {
  // Red's and Blue's first phones are chromium pages: they name the teams.
  const pages = {};
  for (const [name, team] of [['red', 0], ['blue', 1]]) {
    const page = await openPhone(browser, room.url);
    await takeSeat(page, name);
    pages[name] = { page, name: name[0].toUpperCase() + name.slice(1), team };
  }
  const teams = [[], []];
  for (let i = 0; i < 36; i++) {
    const phone = await new Phone().open();
    const team = i % 2;
    const seat = await phone.join({ name: `k${i}`, team });
    assert.equal(seat.type, 'seated', JSON.stringify(seat));
    assert.equal(seat.seat, team);
    teams[team].push(phone);
  }
  // Amy and Bo pick their team from the list on their pages.
  for (const [name, team] of [['amy', 'Red'], ['bo', 'Blue']]) {
    const page = await openPhone(browser, room.url);
    await page.locator('#name').fill(name);
    await page.locator('#team-list button', { hasText: `Join ${team}` }).tap();
    const member = name[0].toUpperCase() + name.slice(1);
    await says(page, '#title', `${team} \u00b7 ${member}`);
    pages[name] = { page, name: member, team: team === 'Red' ? 0 : 1 };
  }
  const extra = await new Phone().open();
  assert.equal((await extra.join({ name: 'late', team: 0 })).reason, 'The room has as many phones as it takes.');
  extra.link.socket.destroy();
  await tmux.shows('1. Red     20 phones');
  await tmux.shows('2. Blue    20 phones');

  tmux.keys('Enter');
  if (await tmux.shows(['Your turn, Red.', 'Would you like the sound on?']) !== 'Your turn, Red.') tmux.keys('n', 'Enter');
  await pagesPlay(pages, teams);
  const without = await play(teams, 4);

  const viewers = [
    await openSocket(`/screen/socket?code=${room.code}`, () => {}, false),
    await openSocket(`/screen/socket?code=${room.code}`, () => {}, false),
  ];
  for (let i = 0; i < 2; i++) {
    const looker = await openSocket('/socket', () => {}, false);
    looker.send({ type: 'look', code: room.code });
    viewers.push(looker);
  }
  const alongside = await play(teams, 4);
  for (const v of viewers) v.socket.destroy();

  tmux.keys('F3');
  await tmux.shows('Would you like to quit now? (Y/N) :');
  tmux.keys('y', 'Enter');
  await tmux.shows(['THE WINNER IS', 'WE HAVE A TIE!']);
  for (const { page } of Object.values(pages)) await says(page, '#status', /^(THE WINNER IS|WE HAVE A TIE!)/);
  tmux.keys('Space');
  await tmux.shows('THE ALL-TIME CHAMPIONS:');
  tmux.keys('Space');
  await tmux.shows('EXIT=0');
  const read = hallOfFame(work);
  assert.ok(read.includes('RED') && read.includes('BLUE'), `the teams in the hall of fame: ${read}`);
  for (const phone of teams.flat()) phone.link.socket.destroy();

  console.log(`# slowest tap to the host's next wait: ${without.toFixed(1)} ms alone, ${alongside.toFixed(1)} ms beside the viewers`);
  assert.ok(alongside <= without + 100, `${alongside} ms beside the viewers against ${without} ms`);
});
