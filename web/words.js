// The screen's words in large type, for a window too narrow to read the
// screen's own text (a phone held upright: page.css shows #words there): the
// prompt, or the category, the question, its answers and the points left, as
// the screen-reader copy of the screen (reader.js) reads them, each character
// in its cell's code page. A screen reader hears them already, so the panel
// is hidden from it.
'use strict';

(() => {
  const panel = document.getElementById('words');
  // The page's note that the game is loading stays until the program's first words.
  let told = false;
  QuizReader.onWords((words) => {
    if (!told && !words.length) return;
    told = true;
    panel.replaceChildren(...words.map(({ kind, text }) =>
      Object.assign(document.createElement('p'), { className: kind, textContent: text })));
  });
})();
