// The touch bar: on a screen without a keyboard, the keys the game waits for
// as large buttons under the screen, and a text box for the names that brings
// up the soft keyboard. Each button types PC keys through the page's key path
// (QuizPage.giveKey), as the keyboard does; which buttons show follows what
// the program says it waits for (QuizPage.onInputExpected).
'use strict';

const QuizTouch = (() => {
  const bar = document.getElementById('touch');
  const keys = document.getElementById('touch-keys');
  const typed = document.getElementById('typed');
  const canvas = document.getElementById('screen');

  // Keys as KeyboardEvent names them: [key, code].
  const letter = (c) => [c, `Key${c.toUpperCase()}`];
  const digit = (d) => [d, `Digit${d}`];
  const SPACE = [' ', 'Space'];
  const ENTER = ['Enter', 'Enter'];
  const BACKSPACE = ['Backspace', 'Backspace'];
  // A yes or no is one tap: whatever the field held goes first.
  const answerField = (c) => [BACKSPACE, letter(c), ENTER];

  // For each kind of input: [label, the keys it types, its class]; the
  // labels are looked up in the page's language as they show.
  // TRANSLATORS: a button under the screen on a phone that goes on (a key
  // press); the buttons of a row share 300 pixels: at most 12 letters.
  const GO_ON = [N_('Go on'), [SPACE]];
  // TRANSLATORS: a button under the screen on a phone that ends a name typed: at most 12 letters.
  const ENTER_BUTTON = [N_('Enter'), [ENTER]];
  // Beside the digits and the erase key there is room for a symbol only: it is named as the word.
  const ENTER_KEY = ['↵', [ENTER], 'enter'];
  const BUTTONS = {
    none: [],
    any_key: [GO_ON],
    player_count: [...'1234'.split('').map((d) => [d, [digit(d)]]), ['⌫', [BACKSPACE], 'erase'], ENTER_KEY],
    name: [ENTER_BUTTON],
    yes_no: [
      // TRANSLATORS: a button under the screen on a phone, the answer yes to a question: at most 12 letters.
      [N_('Yes'), answerField('y')],
      // TRANSLATORS: a button under the screen on a phone, the answer no to a question: at most 12 letters.
      [N_('No'), answerField('n')],
    ],
    // TRANSLATORS: a button under the screen on a phone, beside "Go on": at most 12 letters.
    turn: [GO_ON, [N_('Quit'), [['F3', 'F3']]]],
    answer: 'ABCD'.split('').map((c) => [c, [letter(c.toLowerCase())], 'answer']),
    // TRANSLATORS: a button under the screen on a phone, beside "Go on", after a wrong
    // answer: at most 16 letters.
    after_miss: [GO_ON, [N_('Show the answer'), [['F1', 'F1']]]],
  };

  let on = false;
  let kind = 'none';
  let sent = '';  // what the text box has typed into the game's field so far

  function give(list) {
    for (const [key, code] of list) QuizPage.giveKey(key, code);
  }

  function show() {
    keys.replaceChildren(...(BUTTONS[kind] || []).map(([label, list, className]) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = tr(label);
      if (className) b.className = className;
      // TRANSLATORS: what a screen reader calls the button that takes back a digit typed.
      if (label === '⌫') b.setAttribute('aria-label', tr('Backspace'));
      if (label === '↵') b.setAttribute('aria-label', tr(ENTER_BUTTON[0]));
      b.addEventListener('click', () => give(list));
      return b;
    }));
    const naming = kind === 'name';
    typed.hidden = !naming;
    if (naming) {
      typed.focus({ preventScroll: true });  // the soft keyboard comes up where the browser allows it
    } else if (document.activeElement === typed) {
      canvas.focus({ preventScroll: true });
    }
  }

  function expect(newKind) {
    if (newKind !== kind) {
      typed.value = '';
      sent = '';
    }
    kind = newKind;
    if (on) show();
  }

  function turnOn() {
    if (on) return;
    on = true;
    document.body.classList.add('touch');
    show();
  }

  // What the box holds now, against what it sent: the characters taken
  // back are Backspaces, the new ones are typed. Autocorrection and a soft
  // keyboard's composing change the box as a whole, so only the difference
  // is sent. Names are six characters at the most (the box's maxlength);
  // letters beyond ASCII go to the game too, whose field takes those of the
  // set's code page and beeps at the rest.
  function onInput() {
    const now = typed.value.replace(/[\x00-\x1f\x7f]/g, '');
    if (now !== typed.value) typed.value = now;
    let same = 0;
    while (same < sent.length && same < now.length && sent[same] === now[same]) same++;
    const list = [];
    for (let i = same; i < sent.length; i++) list.push(BACKSPACE);
    for (const c of now.slice(same)) list.push([c, '']);
    sent = now;
    give(list);
  }

  // A tap on a button leaves the focus where it was: the text box keeps the
  // soft keyboard up, the screen keeps a keyboard's keys.
  bar.addEventListener('mousedown', (e) => { if (e.target.closest('button')) e.preventDefault(); });
  typed.addEventListener('input', onInput);
  if (matchMedia('(pointer: coarse)').matches) turnOn();
  window.addEventListener('touchstart', turnOn, { capture: true, passive: true });
  QuizPage.onInputExpected(expect);

  return { turnOn };
})();
