// The screen's words in large type, for a window too narrow to read the
// screen's own text (a phone held upright: page.css shows #words there): the
// prompt, or the category, the question, its answers and the points left, as
// the screen-reader copy of the screen (reader.js) reads them, each character
// in its cell's code page. A screen reader hears them already, so the panel
// is hidden from it. What is asked (the category, the question, its answers)
// goes above what the player must do now (the points left, the prompt), which
// the page keeps in view however long the question.
'use strict';

const QuizWords = (() => {
  const panel = document.getElementById('words');
  const NOW = ['left', 'message'];
  // The page's note that the game is loading stays until the program's first words.
  let told = false;
  function show(words) {
    if (!told && !words.length) return;
    told = true;
    const group = (className, list) => {
      const div = document.createElement('div');
      div.className = className;
      div.append(...list.map(({ kind, text }) =>
        Object.assign(document.createElement('p'), { className: kind, textContent: text })));
      return div;
    };
    panel.replaceChildren(group('asked', words.filter((w) => !NOW.includes(w.kind))),
                          group('now', words.filter((w) => NOW.includes(w.kind))));
  }
  QuizReader.onWords(show);
  // For the page's tests: the panel with the words given.
  return { show };
})();
