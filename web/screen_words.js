// The words of the game's screen, found in the places its windows use: the
// prompt on the message line, the category the spinner stopped on, the
// question and its answers, the points left on the countdown bar, the
// players and their scores, the winner, the champions, the title and the
// error page. Pure: it reads a copy of the 80 x 25 screen (rows of text and
// an attribute byte a cell) and touches no page, so the browser edition's
// screen reader (reader.js) and the room's phones (the phone page, which
// gets the host's rows) read the screen alike. The game draws its own texts in
// its players' language, or in English where the set's code page lacks a letter
// of it: a reader that knows the language passes its texts (language), else
// English is read.
'use strict';

const ScreenWords = (() => {
  // What the words are in English: the game's texts as the program has them
  // (forms: the ways a text of the game may show), and the words said of them.
  const ENGLISH = {
    forms: (text, plural) => (plural ? [text, plural] : [text]),
    category: (name) => `Category: ${name}`,
    pointsLeft: (n) => `${n} points left`,
    champion: (c) => `${c.rank}. ${c.name}: ${c.points} points, ${c.answered} answered, ${c.correct} correct, ${c.percent} percent`,
  };

  // A pattern matching any of a game text's forms, its printf values
  // (%s, %d, %7d) caught as groups and its runs of blanks as any blanks.
  function pattern(forms) {
    const one = (form) => form.trim().split(/(%-?\d*[sdc])/).map((part, i) => {
      if (i % 2) return part.endsWith('s') || part.endsWith('c') ? '(.+?)' : '\\s*(-?\\d+)';
      return part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&').replace(/ +/g, '\\s+');
    }).join('');
    return `(?:${forms.map(one).join('|')})`;
  }
  const whole = (forms) => new RegExp(`^${pattern(forms)}$`);

  // screen: { rows: [25 strings of 80 characters], attrs: [25 arrays of 80 bytes] }
  function on(screen, language = ENGLISH) {
    const { rows, attrs } = screen;
    const forms = (text) => language.forms(text);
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
      rows[row][left] === '╔' && rows[row][right] === '╗' &&
      (title ? forms(title) : ['']).some((t) => rows[row].slice(left, right).includes(t));

    // The game screen's windows, as game_screen.cpp opens them.
    const question = () => (framed(5, 17, 58, 'QUESTIONS') ? lines(6, 8, 18, 58).join(' ') : '');
    // Column 18 holds the mark of the chosen answer.
    const answers = () => (framed(11, 17, 58, 'ANSWERS') ? lines(12, 15, 19, 58) : []);
    const message = () => (framed(1, 17, 58) ? text(2, 18, 58) : '');

    // The spinner leaves the slot it stopped on highlighted; the first
    // interior row holds no slot and keeps the window's own colour.
    function category() {
      if (!framed(1, 61, 77, 'SPINNER') || !(question() || answers().length)) return '';
      for (let r = 3; r <= 20; r++) {
        if (attrs[r][62] !== attrs[2][62]) return text(r, 62, 77);
      }
      return '';
    }

    // The bar has a block for each point a right answer would win now.
    function pointsLeft() {
      if (!framed(1, 2, 14, 'COUNTER')) return 0;
      let left = 0;
      for (let r = 2; r <= 21; r++) left += text(r, 8, 13).replace(/ /g, '').length;
      return left;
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

    function winner() {
      const said = framed(5, 25, 55) ? lines(6, 14, 26, 55).join(' ') : '';
      return [...forms('THE WINNER IS'), ...forms('WE HAVE A TIE!')].some((t) => said.startsWith(t)) ? said : '';
    }

    // " 1.  ANNA          50         2         1        50"
    function champion(line) {
      const m = /^(\d+)\.\s+(.*?)\s+(-?\d+)\s+(-?\d+)\s+(-?\d+)\s+(-?\d+)$/.exec(line);
      if (!m) return line;
      const [rank, name, points, answered, correct, percent] = m.slice(1);
      return language.champion({ rank, name, points, answered, correct, percent });
    }
    function champions() {
      const heading = text(5, 9, 71);
      if (!framed(3, 8, 71) || !forms('THE ALL-TIME CHAMPIONS:').includes(heading)) return [];
      return [heading, ...lines(10, 19, 9, 71).map(champion)];
    }

    function errorPage() {
      const numbered = forms('Error Number:%7d').map((t) => t.slice(0, t.indexOf('%')).trim());
      if (!numbered.some((t) => t && rows[1].slice(10).startsWith(t))) return '';
      return lines(0, 24, 0, 80).join(' ').replace(/\s+/g, ' ');
    }

    // The game's title on the bottom row, left of the key hints.
    function title() {
      const t = text(24, 0, 59);
      return t && !/[░═║]/.test(t) ? t : '';
    }
    // The game's name as soon as the title window shows it: the first of the
    // names that light up across it (the logo's lines are strokes, not text).
    function gameName() {
      if (!framed(3, 10, 70)) return '';
      const line = lines(4, 18, 11, 70).find((t) => !/[═║╔╗╚╝╠╦╩╒╕]/.test(t));
      return line ? line.split(/\s{2,}/)[0] : '';
    }

    // The words the screen holds now, as [{kind, text}]: while a question is
    // asked its category, the question, its answers and the points left, and
    // the message line; else the message line, or failing that the title,
    // the winner, the champions or the error page.
    function words() {
      const found = [];
      const add = (kind, texts) => found.push(...texts.filter(Boolean).map((t) => ({ kind, text: t })));
      const q = question();
      const a = answers();
      if (q || a.length) {
        const c = category();
        add('category', [c && language.category(c)]);
        add('question', [q]);
        add('answer', a);
        const left = pointsLeft();
        if (left) add('left', [language.pointsLeft(left)]);
      }
      add('message', [message()]);
      if (!found.length) {
        for (const view of [title, gameName, winner, champions, errorPage]) add('other', [view()].flat());
      }
      return found;
    }

    return {
      question, answers, message, category, pointsLeft, scores, winner, champions, errorPage, title, gameName, words,
    };
  }

  // Whose turn the message line names ("Your turn, ANN.  Press any key.",
  // "ANN, select answer A, B, C, or D."), or ''.
  function turnOf(line, language = ENGLISH) {
    for (const text of [' Your turn, %s.  Press any key.', '%s, select answer A, B, C, or D.']) {
      const m = whole(language.forms(text)).exec(line);
      if (m) return m.slice(1).find((name) => name !== undefined) || '';
    }
    return '';
  }

  return { on, turnOf, pattern, whole, ENGLISH };
})();

if (typeof module === 'object' && module.exports) module.exports = ScreenWords;
