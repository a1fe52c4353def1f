// The room as it is played: the game itself (quizwheel --room) in tmux on
// 127.0.0.1, four headless chromium phones (touch, 390 x 844), a fifth on
// Amy's team, and a big screen. The phones take their seats (or join a team)
// from the lobby's address and code and play a whole game to the champions,
// whose hall of fame dbfread then reads;
// one phone is cut off in its countdown, which waits for it and goes on with
// the time it had; and what a hostile page or script tries is refused, each
// time with the game's screen as it was.
//
// Environment (run.sh sets it): QUIZWHEEL, WRITE_GAME_SET.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { createRequire } from 'node:module';
import { root, startBrowser, openPhone, says, takeSeat, tapButton, answerOf, tmux, startGame, hallOfFame } from './helpers.mjs';

const ScreenWords = createRequire(import.meta.url)(path.join(root, 'web', 'screen_words.js'));

let browser, work, room;
const phones = {};  // by name: the page
// Not the fixture's champions (ANN, ZED): four new names in the hall of fame.
const names = ['amy', 'bob', 'cy', 'dee'];
const seatName = (n) => n[0].toUpperCase() + n.slice(1);

before(async () => {
  room = await startGame();
  work = room.work;
  browser = await startBrowser();
});

after(async () => {
  await browser?.close();
  try { tmux.run('kill-server'); } catch { /* already gone */ }
  fs.rmSync(work, { recursive: true, force: true });
});

// ---- The host's screen, from the pane.

const paneRows = () => tmux.pane().split('\n').slice(0, 25).map((r) => r.padEnd(80).slice(0, 80));
const paneWords = () => {
  const rows = paneRows();
  return ScreenWords.on({ rows, attrs: rows.map(() => new Uint8Array(80)) });
};
const log = () => fs.readFileSync(path.join(work, 'state', 'quizwheel', 'room.log'), 'utf8');

// From the turn prompt to the countdown, by the phone.
async function spin(name) {
  const phone = phones[name];
  await tmux.shows(`Your turn, ${seatName(name)}.  Press any key.`);
  await tapButton(phone, 'Spin');
  await tmux.shows('Press any key to stop the spinner.');
  await tapButton(phone, 'Stop');
  await tmux.shows(`${seatName(name)}, select answer A, B, C, or D.`);
  return answerOf(phone);
}

async function answerRight(name, answer) {
  await tapButton(phones[name], `${answer.right}. `);
  await tmux.shows('Correct.  You have won');
}
async function answerWrong(name, answer, by = name) {
  await tapButton(phones[by], `${answer.wrong}. `);
  await tmux.shows('Sorry, wrong answer.  Press any key.');
  await says(phones[name], '#buttons', 'Show the answer');
  await tapButton(phones[name], 'Go on');
}

test('four phones take their seats from the lobby\'s address and code', async () => {
  for (const name of names) {
    if (name === 'dee') {  // a seated name without its token, while a seat is free
      const thief = await openPhone(browser, room.url);
      await thief.locator('#name').fill('AMY');
      await thief.locator('#join button[type=submit]').tap();
      await says(thief, '#note', 'That name is taken.');
      await thief.context().close();
    }
    phones[name] = await openPhone(browser, room.url);
    await takeSeat(phones[name], name);
    await tmux.shows(seatName(name));
  }
  // Kim plays on Amy's team: the seats are listed under the form.
  const kim = await openPhone(browser, room.url);
  await kim.locator('#name').fill('kim');
  await kim.locator('#team-list button', { hasText: 'Join Amy (1 phone)' }).tap();
  await says(kim, '#title', 'Amy \u00b7 Kim');
  await tmux.shows('1. Amy     2 phones');
  phones.kim = kim;
  tmux.keys('Enter');
  if (await tmux.shows(['Your turn, Amy.', 'Would you like the sound on?']) !== 'Your turn, Amy.') {
    tmux.keys('n', 'Enter');
    await tmux.shows('Your turn, Amy.');
  }
});

// Where the big screen's rows differ from the text: each cell's pixels that
// are not its background must be its character's glyph (or, for a cell of
// the glyph's own colour, the other way round). [] when they are the same.
async function bigScreenDiffers(big, rows) {
  const drawn = await big.evaluate((checked) => {
    const c = document.getElementById('screen').getContext('2d');
    const glyphs = Uint8Array.from(atob(ScreenFont.glyphs), (ch) => ch.charCodeAt(0));
    const chars = [...ScreenFont.chars];
    const glyphOf = (ch) => {
      const i = chars.indexOf(ch);
      return i < 0 ? null : [...glyphs.subarray(i * 16, i * 16 + 16)];
    };
    return checked.map(({ r, text }) => [...text].map((ch, col) => {
      const d = c.getImageData(col * 9, r * 16, 9, 16).data;
      const colour = (p) => (d[p * 4] << 16) | (d[p * 4 + 1] << 8) | d[p * 4 + 2];
      const counts = new Map();
      for (let p = 0; p < 144; p++) counts.set(colour(p), (counts.get(colour(p)) || 0) + 1);
      const background = [...counts.entries()].sort((a, b) => b[1] - a[1])[0][0];
      const mask = [];
      for (let y = 0; y < 16; y++) {
        let bits = 0;
        for (let x = 0; x < 8; x++) bits |= (colour(y * 9 + x) !== background ? 0x80 >> x : 0);
        mask.push(bits);
      }
      return { r, col, ch, mask, glyph: glyphOf(ch) };
    }));
  }, rows);
  return drawn.flat().filter(({ mask, glyph }) =>
    !glyph || !mask.every((b, y) => b === glyph[y] || b === (~glyph[y] & 0xff)));
}

// Waits until the big screen shows these rows of the pane as the pane does.
async function bigScreenShows(big, rowNumbers) {
  const deadline = Date.now() + 30000;
  for (;;) {
    const rows = paneRows();
    const differ = await bigScreenDiffers(big, rowNumbers.map((r) => ({ r, text: rows[r] })));
    if (!differ.length) return;
    if (Date.now() > deadline) {
      const { r, col, ch, mask } = differ[0];
      throw new Error(`the big screen's row ${r} column ${col} ("${ch}") is drawn as ${JSON.stringify(mask)}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

test('the big screen draws the host\'s screen with the game\'s font, scaled to its window', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const big = await context.newPage();
  await big.goto(`http://${room.address}/screen?code=${room.code}`);
  await tmux.shows('Your turn, Amy.  Press any key.');
  await bigScreenShows(big, [2, 19]);  // the message line, the players' names
  const box = await big.locator('#screen').boundingBox();
  assert.ok(Math.abs(box.width - 1280) < 2 && Math.abs(box.height - 1280 * 400 / 720) < 2,
            `scaled to the window's width, its aspect kept: ${JSON.stringify(box)}`);
  phones.big = big;
});

test('the phones play: Spin, Stop, A-D, Go on after a miss', async () => {
  await answerRight('amy', await spin('amy'));
  // A teammate's phone shows the same buttons; its tap counts, and Amy's phone is told.
  const answer = await spin('amy');
  await says(phones.kim, '#question', /Question [1-6]\.[1-3] line 1/);
  await answerWrong('amy', answer, 'kim');
  await says(phones.amy, '#note', `Kim answered ${answer.wrong}.`);
});

test('a phone cut off in its countdown: the countdown waits for it and goes on with the time it had', async () => {
  const bob = phones.bob;
  const answer = await spin('bob');
  // Its network gone: the socket closed, and none opened until it is back.
  await bob.evaluate(() => { window.back = connect; connect = () => {}; socket.close(); });
  await tmux.shows("Waiting for Bob's phone...", 20000);
  const held = paneWords().pointsLeft();
  assert.ok(held > 0 && held < 100, `the countdown held at ${held}`);
  await bigScreenShows(phones.big, [2]);  // the big screen says whom it waits for too
  assert.equal(paneWords().message(), "Waiting for Bob's phone...");
  assert.equal(paneWords().pointsLeft(), held, 'the countdown holds while the phone is away');

  await bob.evaluate(() => { connect = window.back; connect(); });
  await tmux.shows('Bob, select answer A, B, C, or D.');
  const resumed = Date.now();
  const atResume = paneWords().pointsLeft();
  assert.ok(atResume <= held && atResume >= held - 3, `the countdown went on from ${held} (it shows ${atResume})`);
  await tapButton(bob, `${answer.right}. `);
  const tapped = Date.now();
  await tmux.shows('Correct.  You have won');
  const [, won] = /You have won (\d+) points/.exec(tmux.pane());
  // A cell of the bar each 0.3 s on the host's clock, from where it held.
  const cells = (tapped - resumed) / 300;
  assert.ok(Number(won) <= held && Number(won) >= held - cells - 3,
            `${won} points, held at ${held}, answered ${tapped - resumed} ms after it went on`);
  await answerWrong('bob', await spin('bob'));
});

// Opens a socket from a page of the room's own origin and says what the room answers.
function socketAnswer(page, send) {
  return page.evaluate((message) => new Promise((resolve) => {
    const s = new WebSocket(`ws://${location.host}/socket`);
    s.onopen = () => s.send(typeof message === 'string' ? message : JSON.stringify(message));
    s.onmessage = (e) => {
      const m = JSON.parse(e.data);
      if (m.type === 'refused') { s.close(); resolve(m.reason); }
    };
    s.onclose = (e) => resolve(`closed ${e.code}`);
  }), send);
}

// A WebSocket opened as a script would, from the room's own origin: 'open'
// when the room says what it waits for (it let the socket in; the socket is
// kept open), 'refused' when it says it is refused, 'failed' otherwise.
function socketAttempt(address) {
  return new Promise((resolve) => {
    const [host, port] = address.split(':');
    const request = http.get({
      host, port: Number(port), path: '/socket',
      headers: { Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13',
                 'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==', Origin: `http://${address}` },
    });
    request.on('upgrade', (response, socket, head) => {
      let heard = head.toString('latin1');  // the room's first text frame holds its JSON as it is
      const judge = () => {
        if (heard.includes('"type":"refused"')) { socket.destroy(); resolve({ outcome: 'refused' }); }
        else if (heard.includes('"type":"wait"')) resolve({ outcome: 'open', socket });
        else return false;
        return true;
      };
      if (judge()) return;
      socket.on('data', (data) => { heard += data.toString('latin1'); judge(); });
      socket.on('close', () => resolve({ outcome: 'failed' }));
    });
    request.on('response', () => resolve({ outcome: 'failed' }));
    request.on('error', () => resolve({ outcome: 'failed' }));
  });
}

test('what a hostile page or script tries is refused, and the game\'s screen stays as it was', async () => {
  await answerWrong('cy', await spin('cy'));
  await tmux.shows('Your turn, Dee.  Press any key.');
  const before = tmux.pane();
  const dee = phones.dee;
  const wait = await dee.evaluate(() => wait.wait);

  const guesser = await openPhone(browser, `http://${room.address}/?code=WXYZ`);
  await guesser.locator('#name').fill('EVE');
  await guesser.locator('#join button[type=submit]').tap();
  await says(guesser, '#note', "That is not this room's code.");
  assert.equal(await socketAnswer(guesser, 'x'.repeat(1500)), 'closed 1009', 'a message too long');
  assert.equal(await socketAnswer(guesser, { type: 'join', code: room.code, name: 'Eve' }),
               'The game has started: you may watch.');
  assert.equal(await socketAnswer(guesser, { type: 'tap', key: 'go', wait }), 'This phone holds no seat.');

  // A page of another site may not open a socket at all.
  const upgraded = await new Promise((resolve) => {
    const request = http.get({
      host: '127.0.0.1', port: Number(room.address.split(':')[1]), path: '/socket',
      headers: { Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13',
                 'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==', Origin: 'http://quiz.example' },
    });
    request.on('upgrade', (response, socket) => { socket.destroy(); resolve(true); });
    request.on('response', () => resolve(false));
    request.on('error', () => resolve(false));
  });
  assert.equal(upgraded, false, 'a socket from a foreign origin');

  // Dee's own phone: an answer while the game waits for the turn, and Bob's tap out of turn.
  const tapFrom = (phone, key) => phone.evaluate(([k, w]) => new Promise((resolve) => {
    const heard = socket.onmessage;
    socket.onmessage = (e) => {
      heard(e);
      const m = JSON.parse(e.data);
      if (m.type === 'refused') { socket.onmessage = heard; resolve(m.reason); }
    };
    socket.send(JSON.stringify({ type: 'tap', key: k, wait: w }));
  }), [key, wait]);
  assert.equal(await tapFrom(dee, 'A'), 'The game is not waiting for that.');
  assert.equal(await tapFrom(phones.bob, 'go'), 'It is not your turn.');

  // 200 connection attempts by a script: none is refused, the room closing the
  // idle one that waited longest to make room, so no more than its 12 places
  // stay open.
  const attempts = { refused: 0, open: 0, failed: 0 };
  const kept = [];
  for (let batch = 0; batch < 8; batch++) {
    await Promise.all(Array.from({ length: 25 }, () => socketAttempt(room.address).then(({ outcome, socket }) => {
      attempts[outcome]++;
      if (socket) kept.push(socket);
    })));
  }
  await new Promise((resolve) => setTimeout(resolve, 500));
  const stillOpen = kept.filter((socket) => !socket.destroyed && !socket.readableEnded).length;
  for (const socket of kept) socket.destroy();
  assert.equal(attempts.refused, 0, `none refused: ${JSON.stringify(attempts)}`);
  assert.ok(attempts.open > 0 && stillOpen <= 6, `let in: ${JSON.stringify(attempts)}, still open: ${stillOpen}`);
  await guesser.context().close();

  assert.equal(tmux.pane(), before, 'the game\'s screen as it was');
  const refusals = log();
  for (const reason of ["That is not this room's code.", 'That message is too long.', 'a page from elsewhere',
                        'The game is not waiting for that.', 'It is not your turn.',
                        'closed the socket without a seat that waited longest']) {
    assert.ok(refusals.includes(reason), `the host's log has "${reason}"`);
  }

  // An answer sent twice counts once.
  const answer = await spin('dee');
  const twice = await dee.evaluate(([right, other]) => new Promise((resolve) => {
    const heard = socket.onmessage;
    socket.onmessage = (e) => {
      heard(e);
      const m = JSON.parse(e.data);
      if (m.type === 'refused') { socket.onmessage = heard; resolve(m.reason); }
    };
    socket.send(JSON.stringify({ type: 'tap', key: right, wait: wait.wait }));
    socket.send(JSON.stringify({ type: 'tap', key: other, wait: wait.wait }));
  }), [answer.right, answer.wrong]);
  assert.equal(twice, 'Your answer is already in.');
  await tmux.shows('Correct.  You have won');
  await answerWrong('dee', await spin('dee'));
});

test('the host quits at the turn prompt; the champions and the hall of fame hold the four names', async () => {
  await tmux.shows('Your turn, Amy.  Press any key.');
  tmux.keys('F3');
  await tmux.shows('Would you like to quit now? (Y/N) :');
  tmux.keys('y', 'Enter');
  await tmux.shows(['THE WINNER IS', 'WE HAVE A TIE!']);
  await says(phones.cy, '#status', /^(THE WINNER IS|WE HAVE A TIE!)/);
  tmux.keys('Space');
  await tmux.shows('THE ALL-TIME CHAMPIONS:');
  for (const name of names) assert.match(tmux.pane(), new RegExp(`\\d\\.  ${name.toUpperCase()} `));
  tmux.keys('Space');
  await tmux.shows('EXIT=0');
  const read = hallOfFame(work);
  for (const name of names) assert.ok(read.includes(name.toUpperCase()), `${name} in the hall of fame: ${read}`);
});
