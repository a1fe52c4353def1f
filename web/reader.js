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
// to whoever draws them large (onWords: words.js). Where the words lie on the
// screen is screen_words.js's, which the room's phones read with too; the
// site's reader.js is that file followed by this one. The game's texts are
// read, and the reader's words said, in the page's language (language.js).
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
  // TRANSLATORS: what a screen reader calls the page's copy of the screen's text.
  const browsed = hidden({ role: 'region', 'aria-label': tr('The screen as text'), id: 'reader-screen' });
  // The game's keys (letters among them) go to the game, not to the screen
  // reader's own commands, while the screen has the focus.
  document.getElementById('screen').setAttribute('role', 'application');

  let lastSaid = '';
  // A line is not said twice in a row, unless it is a character typed again.
  // The assertive region holds the latest result alone: a screen reader that
  // reads the region again finds no older ones.
  function say(text, region, again = false) {
    if (!text || (text === lastSaid && !again)) return;
    lastSaid = text;
    const line = document.createElement('p');
    line.textContent = text;
    if (region === assertive) region.replaceChildren();
    region.append(line);
    while (region.childElementCount > KEPT) region.firstElementChild.remove();
  }

  // ---- Reading the copy of the screen.

  // The game's texts in the page's language, and the reader's words for what it reads.
  const language = {
    forms: QuizLanguage.gameForms,
    // TRANSLATORS: said by a screen reader, and shown large on a phone, when the spinner has
    // stopped; {name} is the category's label.
    category: (name) => tr('Category: {name}', { name }),
    // TRANSLATORS: said by a screen reader during the countdown, and shown large on a phone.
    pointsLeft: (n) => trn('{n} points left', '{n} points left', n),
    // TRANSLATORS: a row of the champions' list as a screen reader says it.
    champion: (c) => tr('{rank}. {name}: {points} points, {answered} answered, {correct} correct, {percent} percent', c),
  };
  const read = ScreenWords.on({ rows, attrs }, language);
  const polites = (texts) => texts.filter(Boolean).map((t) => ({ text: t, region: polite }));
  const urgent = (t) => [{ text: t, region: assertive }];
  const { question, answers, message, pointsLeft, scores } = read;
  const category = () => polites([read.category() && language.category(read.category())]);

  // The message line's results, made from the game's own texts when first needed
  // (the catalog comes before the program starts).
  const forms = (text, plural) => ScreenWords.pattern(QuizLanguage.gameForms(text, plural));
  let results = null;
  const resultPatterns = () => (results ||= {
    right: new RegExp(`^${forms('Correct.  ')}\\s*${forms('You have won %d points.', 'You have won %d points.')}$`),
    missed: new RegExp(`^(${forms('Sorry, wrong answer.  ')}|${forms('Sorry, time is up.  ')})\\s*${forms('Press any key.')}$`),
    wrong: new RegExp(`^${forms('Sorry, wrong answer.  ')}`),
    shown: ScreenWords.whole(QuizLanguage.gameForms(' Correct answer was %s.  Press any key.')),
    // The first half of a result, before the melody ends.
    half: new RegExp(`^(${forms('Correct.  ')}|${forms('Sorry, wrong answer.  ')}|${forms('Sorry, time is up.  ')})$`),
    rightHalf: new RegExp(`^${forms('Correct.  ')}$`),
  });
  // TRANSLATORS: said by a screen reader at once after a right answer; {n} is the points won.
  const rightSaid = (points) => trn('right, {n} points', 'right, {n} points', points);
  const missSaid = (line) => (resultPatterns().wrong.test(line)
    // TRANSLATORS: said by a screen reader at once after a wrong answer.
    ? tr('wrong. Press F1 for the right answer, or any other key.')
    // TRANSLATORS: said by a screen reader at once when the time for an answer ran out.
    : tr('time is up. Press F1 for the right answer, or any other key.'));
  let halfSaid = false;  // the result was said from its first half

  // An entry field's prompt ends at its first colon; what is typed after it
  // is echoed (echo). An answer's result is said as soon as its first half
  // shows, before the melody: a right answer's points are those the countdown
  // bar still shows; the whole line after the melody adds nothing.
  let turnOf = '';      // whose turn it is, by the prompts
  let rewarded = '';    // the player whose right answer is being scored
  function saying(line) {
    if (!line) return [];
    if (fieldRow === 2) return polites([fieldPrompt(line)]);
    const turn = ScreenWords.turnOf(line, language);
    if (turn) turnOf = turn;
    const result = resultPatterns();
    const said = halfSaid;
    halfSaid = false;
    if (result.half.test(line)) {
      const left = pointsLeft();
      if (result.rightHalf.test(line)) {
        if (!left) return [];  // said from the whole line
        rewarded = turnOf;
        halfSaid = true;
        return urgent(rightSaid(left));
      }
      halfSaid = true;
      return urgent(missSaid(line));
    }
    let m = result.right.exec(line);
    if (m) {
      rewarded = turnOf;
      return said ? [] : urgent(rightSaid(Number(m.slice(1).find((v) => v !== undefined))));
    }
    if (result.missed.test(line)) return said ? [] : urgent(missSaid(line));
    m = result.shown.exec(line);
    // TRANSLATORS: said by a screen reader after F1; {letter} is the right answer's letter, A to D.
    if (m) return urgent(tr('wrong, the answer was {letter}', { letter: m.slice(1).find((v) => v !== undefined) }));
    return polites([line]);
  }

  function countdown() {
    const left = pointsLeft();
    return left > 0 && left < 100 && left % 10 === 0 ? polites([language.pointsLeft(left)]) : [];
  }

  // TRANSLATORS: a player's score as a screen reader says it; {won} is 0 to 6.
  const players = () => scores().map((s) => tr('{name}: {points} points, {won} of 6 categories', s));

  // Once a right answer's points are counted (the countdown bar cleared),
  // the categories its player has won now.
  function categoriesWon() {
    if (!rewarded || pointsLeft() > 0) return;
    const player = scores().find((s) => s.name === rewarded);
    rewarded = '';
    // TRANSLATORS: said by a screen reader after a right answer; {won} is 0 to 6.
    if (player) say(tr('{name}: {won} of 6 categories', player), polite);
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
      // TRANSLATORS: said by a screen reader when a blank is typed into a name.
      const spoken = (c) => (c === ' ' ? tr('space') : c);
      const was = [...field.typed];
      const now = [...typed];
      let same = 0;
      while (same < was.length && same < now.length && was[same] === now[same]) same++;
      // TRANSLATORS: said by a screen reader when a letter typed is taken back; {letter} is the letter.
      for (const c of was.slice(same).reverse()) say(tr('{letter} deleted', { letter: spoken(c) }), polite, true);
      for (const c of now.slice(same)) say(spoken(c), polite, true);
    }
    field = { prompt, typed };
  }

  const winner = () => polites([read.winner()]);
  const champions = () => polites(read.champions());
  const errorPage = () => [read.errorPage()].filter(Boolean).flatMap(urgent);
  const title = () => polites([read.title()]);
  const gameName = () => polites([read.gameName()]);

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
    now.push(...players(), ...(left ? [language.pointsLeft(left)] : []));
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

  // The words the screen holds now, as [{kind, text}] (screen_words.js).
  const words = read.words;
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
