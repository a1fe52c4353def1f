// What a screen reader hears of the game: the program sends the text of the
// cells that changed (page_text_changed in web_machine.cpp); this keeps a copy
// of the 80 x 25 screen as text and says what changed in the places the
// game's windows use: the prompt on the message line, the category the
// spinner stopped on, the question and its answers, the countdown every ten
// points, the result of an answer, the winner, the champions and the error
// page. The result of an answer is said at once (assertive), the rest in turn
// (polite). What is typed into a field is echoed a character at a time, as a
// text box is; after a right answer the player's categories won are said,
// and the page's own word that the game is over. A copy of the screen's
// meaningful lines can be browsed too, and the words the screen holds now go
// to whoever draws them large (onWords: words.js).
'use strict';

const QuizReader = (() => {
  const ROWS = 25;
  const COLS = 80;
  const KEPT = 12;  // lines left in a live region; older ones go

  const rows = Array(ROWS).fill(' '.repeat(COLS));
  const attrs = Array.from({ length: ROWS }, () => new Uint8Array(COLS));
  let fieldRow = -1;  // the row of the entry field's cursor, or -1

  function hidden(attributes) {
    const element = document.createElement('div');
    element.className = 'reader-only';
    for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, value);
    document.getElementById('play').append(element);  // inside the page's main landmark
    return element;
  }
  const polite = hidden({ 'aria-live': 'polite', id: 'reader-polite' });
  const assertive = hidden({ 'aria-live': 'assertive', id: 'reader-assertive' });
  const browsed = hidden({ role: 'region', 'aria-label': 'The screen as text', id: 'reader-screen' });
  // The game's keys (letters among them) go to the game, not to the screen
  // reader's own commands, while the screen has the focus.
  document.getElementById('screen').setAttribute('role', 'application');

  let lastSaid = '';
  // A line is not said twice in a row, unless it is a character typed again.
  function say(text, region, again = false) {
    if (!text || (text === lastSaid && !again)) return;
    lastSaid = text;
    const line = document.createElement('p');
    line.textContent = text;
    region.append(line);
    while (region.childElementCount > KEPT) region.firstElementChild.remove();
  }

  // ---- Reading the copy of the screen.

  const text = (row, from, to) => rows[row].slice(from, to).trim();
  function lines(first, last, from, to) {
    const found = [];
    for (let r = first; r <= last; r++) {
      const t = text(r, from, to);
      if (t) found.push(t);
    }
    return found;
  }
  // Whether a window's top border (with its title) stands between two columns.
  const framed = (row, left, right, title = '') =>
    rows[row][left] === '╔' && rows[row][right] === '╗' && rows[row].slice(left, right).includes(title);
  const polites = (texts) => texts.map((t) => ({ text: t, region: polite }));
  const urgent = (t) => [{ text: t, region: assertive }];

  // The game screen's windows, as game_screen.cpp opens them.
  const question = () => (framed(5, 17, 58, 'QUESTIONS') ? lines(6, 8, 18, 58).join(' ') : '');
  // Column 18 holds the mark of the chosen answer.
  const answers = () => (framed(11, 17, 58, 'ANSWERS') ? lines(12, 15, 19, 58) : []);
  const message = () => (framed(1, 17, 58) ? text(2, 18, 58) : '');

  // The spinner leaves the slot it stopped on highlighted; the first interior
  // row holds no slot and keeps the window's own colour.
  function category() {
    if (!framed(1, 61, 77, 'SPINNER') || !(question() || answers().length)) return [];
    for (let r = 3; r <= 20; r++) {
      if (attrs[r][62] !== attrs[2][62]) return polites([`Category: ${text(r, 62, 77)}`]);
    }
    return [];
  }

  // An entry field's prompt ends at its first colon; what is typed after it
  // is echoed (echo). The answers' results are said at once, and after the
  // melody, when the line is whole.
  let turnOf = '';      // whose turn it is, by the prompts
  let rewarded = '';    // the player whose right answer is being scored
  function saying(line) {
    if (!line) return [];
    if (fieldRow === 2) return polites([fieldPrompt(line)]);
    let m = /^Your turn, (.+)\.\s+Press any key\.$/.exec(line) || /^(.+), select answer A, B, C, or D\.$/.exec(line);
    if (m) turnOf = m[1];
    m = /^Correct\.\s+You have won (\d+) points\.$/.exec(line);
    if (m) {
      rewarded = turnOf;
      return urgent(`right, ${m[1]} points`);
    }
    m = /^Sorry, (wrong answer|time is up)\.\s+Press any key\.$/.exec(line);
    if (m) {
      return urgent(`${m[1] === 'wrong answer' ? 'wrong' : 'time is up'}. Press F1 for the right answer, or any other key.`);
    }
    m = /^Correct answer was (.+?)\.\s+Press any key\.$/.exec(line);
    if (m) return urgent(`wrong, the answer was ${m[1]}`);
    if (/^(Correct|Sorry, .*)\.$/.test(line)) return [];
    return polites([line]);
  }

  // The bar has a block for each point a right answer would win now.
  function pointsLeft() {
    if (!framed(1, 2, 14, 'COUNTER')) return 0;
    let left = 0;
    for (let r = 2; r <= 21; r++) left += text(r, 8, 13).replace(/ /g, '').length;
    return left;
  }
  function countdown() {
    const left = pointsLeft();
    return left > 0 && left < 100 && left % 10 === 0 ? polites([`${left} points left`]) : [];
  }

  // The players window: each player's name, points and categories won.
  function scores() {
    if (!framed(18, 17, 58, 'PLAYERS')) return [];
    const found = [];
    for (let p = 0; p < 4; p++) {
      const name = text(19, 22 + 9 * p, 31 + 9 * p);
      const won = text(20, 22 + 9 * p, 28 + 9 * p).replace(/ /g, '').length;
      if (name) found.push({ name, points: text(21, 22 + 9 * p, 28 + 9 * p), won });
    }
    return found;
  }
  const players = () => scores().map((s) => `${s.name}: ${s.points} points, ${s.won} of 6 categories`);

  // Once a right answer's points are counted (the countdown bar cleared),
  // the categories its player has won now.
  function categoriesWon() {
    if (!rewarded || pointsLeft() > 0) return;
    const player = scores().find((s) => s.name === rewarded);
    rewarded = '';
    if (player) say(`${player.name}: ${player.won} of 6 categories`, polite);
  }

  // What a field on the message line holds: its prompt, to its first colon,
  // and what is typed after it. Each character typed is said, and each one
  // taken back, as a text box echoes them.
  const fieldPrompt = (line) => line.slice(0, line.indexOf(':') + 1) || line;
  let field = { prompt: '', typed: '' };
  function echo() {
    const line = fieldRow === 2 ? rows[2].slice(18, 58) : '';
    const prompt = fieldPrompt(line.trim());
    const typed = line.trim() ? line.slice(line.indexOf(prompt) + prompt.length).trim() : '';
    if (prompt === field.prompt && typed !== field.typed) {
      const spoken = (c) => (c === ' ' ? 'space' : c);
      const was = [...field.typed];
      const now = [...typed];
      let same = 0;
      while (same < was.length && same < now.length && was[same] === now[same]) same++;
      for (const c of was.slice(same).reverse()) say(`${spoken(c)} deleted`, polite, true);
      for (const c of now.slice(same)) say(spoken(c), polite, true);
    }
    field = { prompt, typed };
  }

  function winner() {
    const said = framed(5, 25, 55) ? lines(6, 14, 26, 55).join(' ') : '';
    return /^(THE WINNER IS|WE HAVE A TIE!)/.test(said) ? polites([said]) : [];
  }

  // " 1.  ANNA          50         2         1        50"
  function champion(line) {
    const m = /^(\d+)\.\s+(.*?)\s+(-?\d+)\s+(-?\d+)\s+(-?\d+)\s+(-?\d+)$/.exec(line);
    return m ? `${m[1]}. ${m[2]}: ${m[3]} points, ${m[4]} answered, ${m[5]} correct, ${m[6]} percent` : line;
  }
  function champions() {
    if (!framed(3, 8, 71) || text(5, 9, 71) !== 'THE ALL-TIME CHAMPIONS:') return [];
    return polites(['THE ALL-TIME CHAMPIONS:', ...lines(10, 19, 9, 71).map(champion)]);
  }

  function errorPage() {
    if (!rows[1].slice(10).startsWith('Error Number:')) return [];
    return urgent(lines(0, 24, 0, COLS).join(' ').replace(/\s+/g, ' '));
  }

  // The game's title on the bottom row, left of the key hints.
  function title() {
    const t = text(24, 0, 59);
    return t && !/[░═║]/.test(t) ? polites([t]) : [];
  }
  // The game's name as soon as the title window shows it: the first of the
  // names that light up across it (the logo's lines are strokes, not text).
  function gameName() {
    if (!framed(3, 10, 70)) return [];
    const line = lines(4, 18, 11, 70).find((t) => !/[═║╔╗╚╝╠╦╩╒╕]/.test(t));
    return line ? polites([line.split(/\s{2,}/)[0]]) : [];
  }

  // In the order a player would read them; each is said when it changes.
  const VIEWS = {
    title,
    gameName,
    category,
    question: () => polites([question()].filter(Boolean)),
    answers: () => polites(answers()),
    message: () => saying(message()),
    countdown,
    winner,
    champions,
    errorPage,
  };
  const heard = {};
  let shown = '';

  function follow() {
    echo();
    const now = [];
    for (const [name, view] of Object.entries(VIEWS)) {
      const said = view();
      const texts = said.map((s) => s.text);
      if (name !== 'countdown') now.push(...texts);  // the browsed copy has the whole count
      if (heard[name] === texts.join('\n')) continue;
      heard[name] = texts.join('\n');
      for (const s of said) say(s.text, s.region);
    }
    categoriesWon();
    const left = pointsLeft();
    now.push(...players(), ...(left ? [`${left} points left`] : []));
    tellWords();
    const screen = now.join('\n');
    if (screen === shown) return;
    shown = screen;
    browsed.replaceChildren(...now.map((t) => Object.assign(document.createElement('p'), { textContent: t })));
  }

  // The changed runs [row, first column, count] as 32-bit words, their text
  // a line a run, their attributes a byte a cell.
  function changed(heap, runs, runCount, runText, cellAttrs, cursorRow) {
    const run = new Int32Array(heap.buffer, runs, runCount * 3);
    const texts = runText.split('\n');
    let cell = cellAttrs;
    for (let i = 0; i < runCount; i++) {
      const [row, col, count] = run.subarray(i * 3, i * 3 + 3);
      rows[row] = rows[row].slice(0, col) + texts[i] + rows[row].slice(col + count);
      attrs[row].set(heap.subarray(cell, cell + count), col);
      cell += count;
    }
    fieldRow = cursorRow;
    follow();
  }

  // The words the screen holds now, as [{kind, text}]: while a question is
  // asked its category, the question, its answers and the points left, and
  // the message line; else the message line, or failing that the title,
  // the winner, the champions or the error page.
  function words() {
    const found = [];
    const q = question();
    const a = answers();
    const add = (kind, texts) => found.push(...texts.map((t) => ({ kind, text: t })));
    if (q || a.length) {
      add('category', category().map((s) => s.text));
      add('question', [q].filter(Boolean));
      add('answer', a);
      const left = pointsLeft();
      if (left) add('left', [`${left} points left`]);
    }
    add('message', [message()].filter(Boolean));
    if (!found.length) {
      for (const view of [title, gameName, winner, champions, errorPage]) add('other', view().map((s) => s.text));
    }
    return found;
  }
  const wordsListeners = [];
  let toldWords = '';
  function tellWords() {
    if (!wordsListeners.length) return;
    const now = words();
    const told = JSON.stringify(now);
    if (told === toldWords) return;
    toldWords = told;
    for (const listener of wordsListeners) listener(now);
  }
  // Calls listener(words) now and each time the screen's words change.
  function onWords(listener) {
    wordsListeners.push(listener);
    listener(words());
  }

  // The page's own word when the program has ended (page.js shows it).
  const ended = document.getElementById('ended');
  new MutationObserver(() => {
    const words = document.getElementById('ended-text').textContent;
    if (!ended.hidden) say(words.trim().replace(/\s+/g, ' '), polite);
  }).observe(ended, { attributes: true, attributeFilter: ['hidden'], childList: true, subtree: true, characterData: true });

  return { changed, onWords };
})();
