// The page around the browser edition of quizwheel: the canvas that shows the
// program's 80 x 25 screen, the keyboard, WebAudio square waves, and the bar's
// buttons; the game sets kept in the browser's IndexedDB are kept_sets.js's.
// The program calls QuizPage from src/platform/web/web_machine.cpp; the
// buttons and the tests use the rest.
'use strict';

const FRAME_WIDTH = 720;   // 80 cells of 9 pixels
const FRAME_HEIGHT = 400;  // 25 cells of 16 pixels
const CELL_WIDTH = 9;
const CELL_HEIGHT = 16;
// VGA text mode blinks the cursor every 8 frames of 70 Hz and blinking text
// every 16: one tick is 8 frames.
const BLINK_TICK_MS = 8000 / 70;
// Whole device pixels for each of the screen's pixels keep it sharp, as long
// as that fills this much of the window's width or height; otherwise the
// screen is scaled by the exact factor that fits.
const WHOLE_SCALE_FILLS = 0.8;
// The stage leaves this much room on each side of the screen for its focus
// frame (page.css).
const FOCUS_ROOM = 3;
// The page's own keys are Ctrl+Alt with these (not AltGr, which types a
// character the game may want); the focus key moves between the game and the
// page's buttons.
const PAGE_KEYS = { KeyM: 'mute', KeyF: 'fullscreen', KeyO: 'open', KeyD: 'download' };
const FOCUS_KEY = 'KeyB';

const QuizPage = (() => {
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const stage = $('stage');
  const draw = canvas.getContext('2d', { alpha: false });

  let running = false;       // the program is between start and exit
  let endedStatus = null;
  let saved = false;
  let frames = 0;
  // When the first few frames and the latest were shown, for the tests that
  // time the game's screens by the page's own clock.
  const firstFrameTimes = [];
  let lastFrameMs = null;
  // Whether the player has given the program a key: before that the title
  // plays, and ending it loses nothing.
  let gameBegun = false;

  const setStatus = (text) => { $('status').textContent = text; };
  // The bar's controls of the kept sets, usable once the set to play is known.
  const SET_CONTROLS = ['sets', 'open', 'download', 'remove', 'demo'];

  // ---- The screen: the program draws changed cells into an image in its
  // memory; the page copies just those cells to the canvas.

  let image = null;
  let cursor = { shown: false };
  let blinking = [];   // [{x, y, rgb}] cells whose text blinks
  let covered = [];    // rectangles blinking text covers now
  // One clock for both blinks, as on the PC: the cursor changes phase every
  // tick, blinking text every second tick. It runs only while a cursor shows
  // or text blinks, and each tick paints only the cells whose phase changed:
  // between ticks the page does nothing at all.
  let tick = 0;
  let ticker = null;
  let nextTickAt = 0;

  const css = (rgb) => '#' + rgb.toString(16).padStart(6, '0');
  const cursorPhaseShown = () => (tick & 1) === 0;
  const textPhaseHidden = () => (tick & 2) !== 0;

  function present(heap, pixels, runs, runCount, cursorPtr, blinkPtr, blinkCount) {
    if (!image || image.data.buffer !== heap.buffer || image.data.byteOffset !== pixels) {
      image = new ImageData(new Uint8ClampedArray(heap.buffer, pixels, FRAME_WIDTH * FRAME_HEIGHT * 4),
                            FRAME_WIDTH, FRAME_HEIGHT);
    }
    // The cursor's old place shows the picture again, wherever the cursor goes now.
    if (cursor.shown) draw.putImageData(image, 0, 0, cursor.x, cursor.y, cursor.w, cursor.h);
    const run = new Int32Array(heap.buffer, runs, runCount * 3);
    for (let i = 0; i < runCount; i++) {
      const [row, col, count] = run.subarray(i * 3, i * 3 + 3);
      draw.putImageData(image, 0, 0, col * CELL_WIDTH, row * CELL_HEIGHT, count * CELL_WIDTH, CELL_HEIGHT);
    }
    const c = new Int32Array(heap.buffer, cursorPtr, 6);
    cursor = { shown: (c[0] & 0xFF) !== 0, x: c[1], y: c[2], w: c[3], h: c[4], rgb: c[5] >>> 0 };
    const b = new Int32Array(heap.buffer, blinkPtr, blinkCount * 3);
    blinking = [];
    for (let i = 0; i < blinkCount; i++) {
      blinking.push({ x: b[i * 3 + 1] * CELL_WIDTH, y: b[i * 3] * CELL_HEIGHT, rgb: b[i * 3 + 2] >>> 0 });
    }
    paintBlinking();
    paintCursor();
    keepTicking();
    frames++;
    lastFrameMs = performance.now();
    if (firstFrameTimes.length < 8) firstFrameTimes.push(lastFrameMs);
  }

  // Puts back what hidden text covered, then covers again for this phase:
  // blinking text in its background.
  function paintBlinking() {
    for (const r of covered) draw.putImageData(image, 0, 0, r.x, r.y, r.w, r.h);
    covered = [];
    if (!textPhaseHidden()) return;
    for (const cell of blinking) {
      draw.fillStyle = css(cell.rgb);
      draw.fillRect(cell.x, cell.y, CELL_WIDTH, CELL_HEIGHT);
      covered.push({ x: cell.x, y: cell.y, w: CELL_WIDTH, h: CELL_HEIGHT });
    }
  }

  // The cursor's box in this phase: its colour, or what lies under it.
  function paintCursor() {
    if (!cursor.shown) return;
    const { x, y, w, h } = cursor;
    if (cursorPhaseShown()) {
      draw.fillStyle = css(cursor.rgb);
      draw.fillRect(x, y, w, h);
      return;
    }
    draw.putImageData(image, 0, 0, x, y, w, h);
    const under = covered.find((r) => x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h);
    if (under) {
      draw.fillStyle = css(blinking.find((cell) => cell.x === under.x && cell.y === under.y).rgb);
      draw.fillRect(x, y, w, h);
    }
  }

  // Each tick is due a whole number of ticks after the first, so late timers
  // do not add up; after a long stall (a hidden tab) the pace starts afresh.
  function onTick() {
    tick++;
    const now = performance.now();
    nextTickAt += BLINK_TICK_MS;
    if (nextTickAt <= now) nextTickAt = now + BLINK_TICK_MS;
    ticker = setTimeout(onTick, nextTickAt - now);
    if (blinking.length && (tick & 1) === 0) paintBlinking();
    paintCursor();
  }

  function keepTicking() {
    const wanted = cursor.shown || blinking.length > 0;
    if (wanted && !ticker) {
      nextTickAt = performance.now() + BLINK_TICK_MS;
      ticker = setTimeout(onTick, BLINK_TICK_MS);
    } else if (!wanted && ticker) {
      clearTimeout(ticker);
      ticker = null;
    }
  }

  // The screen as large as the stage holds, its aspect kept: by whole device
  // pixels where that is large enough, else by the exact factor (CSS pixels
  // for each of the screen's).
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const exact = Math.min((stage.clientWidth - 2 * FOCUS_ROOM) / FRAME_WIDTH,
                           (stage.clientHeight - 2 * FOCUS_ROOM) / FRAME_HEIGHT);
    if (!(exact > 0)) return;
    const whole = Math.floor(exact * ratio) / ratio;
    const fills = FRAME_WIDTH * whole >= WHOLE_SCALE_FILLS * window.innerWidth ||
                  FRAME_HEIGHT * whole >= WHOLE_SCALE_FILLS * window.innerHeight;
    const scale = whole > 0 && fills ? whole : exact;
    canvas.style.width = `${FRAME_WIDTH * scale}px`;
    canvas.style.height = `${FRAME_HEIGHT * scale}px`;
  }

  // ---- Keys: every keydown goes to the program's key table, which says
  // whether the key is the game's; the browser keeps the others. A control
  // of the page with focus keeps its keys, and the page's own keys are never
  // the game's.

  let keyWaiter = null;
  let expected = 'none';       // what the program waits for (InputKind's name)
  const expectListeners = [];

  function nextKeyEvent() {
    return new Promise((resolve) => { keyWaiter = resolve; });
  }

  // Gives the program a key as KeyboardEvent names it (modifiers: 1 Shift,
  // 2 Ctrl, 4 Alt, 8 Meta): whether it was the game's.
  function giveKey(key, code, modifiers = 0) {
    if (!running) return false;
    // Straight calls: ccall, made during the program's sleep, would wait for it.
    const texts = Module._web_key_texts();
    Module.stringToUTF8(key, texts, 64);
    Module.stringToUTF8(code, texts + 64, 64);
    if (!Module._web_key_event(modifiers)) return false;
    gameBegun = true;
    if (keyWaiter) {
      const wake = keyWaiter;
      keyWaiter = null;
      wake();
    }
    return true;
  }

  // A text box that types for the game (touch.js) sends what it types from
  // its input events, which a soft keyboard gives without a usable keydown.
  const typesText = (event) => event.key === 'Backspace' || event.key === 'Unidentified' ||
    event.key === 'Process' || ([...event.key].length === 1 && !event.ctrlKey && !event.metaKey);
  const gameHasFocus = () => [null, document.body, canvas].includes(document.activeElement);

  function toggleFocus() {
    if (!gameHasFocus()) {
      canvas.focus();
      return;
    }
    const first = [...$('bar').querySelectorAll('select, button')].find((b) => !b.disabled);
    if (first) first.focus();
  }

  // Tab goes through the page's controls and the footer's links, and after
  // the last of them back to the game (which keeps Tab for itself).
  function tabBackToGame(event) {
    if (event.key !== 'Tab' || event.shiftKey || event.ctrlKey || event.altKey || event.metaKey) return false;
    const links = document.querySelectorAll('footer a');
    if (document.activeElement !== links[links.length - 1]) return false;
    canvas.focus();
    return true;
  }

  function pageKey(event) {
    if (!event.ctrlKey || !event.altKey || event.shiftKey || event.metaKey ||
        event.getModifierState('AltGraph')) return false;
    if (event.code === FOCUS_KEY) {
      toggleFocus();
      return true;
    }
    const id = PAGE_KEYS[event.code];
    if (id && !$(id).disabled) $(id).click();
    return Boolean(id);
  }

  function onKeyDown(event) {
    sound.start();
    if (pageKey(event) || tabBackToGame(event)) {
      event.preventDefault();
      return;
    }
    // A control of the page with focus keeps its keys, Esc going back to the
    // game; a text box typing for the game keeps only what it types.
    if (!gameHasFocus()) {
      const typing = document.activeElement.hasAttribute('data-types-for-game');
      if (!typing && event.key === 'Escape') canvas.focus();
      if (!typing || typesText(event)) return;
    }
    if (!running || event.isComposing) return;
    const modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) | (event.metaKey ? 8 : 0);
    if (giveKey(event.key, event.code, modifiers)) event.preventDefault();
  }

  // The program says what it waits for (see page_expect_input in web_machine.cpp).
  function expectInput(kind) {
    expected = kind;
    for (const listener of expectListeners) listener(kind);
  }

  // Calls listener(kind) now and each time the program waits for another kind of input.
  function onInputExpected(listener) {
    expectListeners.push(listener);
    listener(expected);
  }

  // ---- Sound: square waves while the program holds a tone. Browsers start
  // audio only after a gesture: until the first key or click tones are silent,
  // at the same pace, since the program's clock decides their length.

  const sound = {
    context: null,
    volume: null,
    tone: null,
    idle: null,
    muted: localStorage.getItem('quizwheel.muted') === '1',
    level() { return this.muted ? 0 : 0.08; },
    start() {
      if (!this.context) {
        try {
          this.context = new AudioContext();
        } catch (e) {
          return;  // no audio here: silence
        }
        this.volume = this.context.createGain();
        this.volume.gain.value = this.level();
        this.volume.connect(this.context.destination);
      }
      this.wake();
      this.rest();
    },
    // A running audio context costs processor time even in silence: it is
    // suspended after two quiet seconds and resumed for the next tone.
    wake() {
      clearTimeout(this.idle);
      if (this.context.state === 'suspended') this.context.resume();
    },
    rest() {
      clearTimeout(this.idle);
      this.idle = setTimeout(() => { if (!this.tone) this.context.suspend(); }, 2000);
    },
    square(hertz) {
      this.wake();
      const o = this.context.createOscillator();
      o.type = 'square';
      o.frequency.value = hertz;
      o.connect(this.volume);
      return o;
    },
    on(hertz) {
      this.off();
      if (!this.context) return;
      this.tone = this.square(hertz);
      this.tone.start();
    },
    off() {
      if (!this.tone) return;
      this.tone.stop();
      this.tone.disconnect();
      this.tone = null;
      this.rest();
    },
    // A refused key: a short beep at the pitch of the PC BIOS's (its divisor 1331).
    bell() {
      if (!this.context) return;
      const o = this.square(896);
      o.start();
      o.stop(this.context.currentTime + 0.1);
      this.rest();
    },
    setMuted(muted) {
      this.muted = muted;
      localStorage.setItem('quizwheel.muted', muted ? '1' : '0');
      if (this.volume) this.volume.gain.value = this.level();
      // One name, "Sound"; whether it is on is the button's pressed state.
      $('mute').setAttribute('aria-pressed', String(!muted));
    },
  };

  // ---- Start and end.

  async function startProgram() {
    await languageLoaded;
    giveCatalog();
    const base = await KeptSets.start();
    // The program starts in a task of its own, not in the one that read the
    // kept sets: two shorter tasks hold up the page's input less than one long one.
    await new Promise((next) => setTimeout(next));
    for (const id of SET_CONTROLS) $(id).disabled = false;
    running = true;
    Module.callMain([base]);
  }

  // The program has ended: it kept its results each time the kit let go of
  // its files, the last time as it ended; another game is offered.
  function programEnded(status, message) {
    running = false;
    expectInput('none');
    const kept = KeptSets.programEnded();
    keyWaiter = null;
    endedStatus = status;
    const text = status === 0
      // TRANSLATORS: the box over the screen when the game has ended.
      ? tr('The game is over.')
      // TRANSLATORS: the box over the screen when the program stopped on an error; {status} is a number.
      : `${tr('The game stopped (status {status}).', { status })}${message ? '\n' + message : ''}`;
    $('ended').hidden = false;
    saved = kept;
    // TRANSLATORS: the box over the screen, under "The game is over.".
    $('ended-text').textContent = kept ? `${text}\n${tr('The results are kept in this browser.')}` : text;
    $('again').focus();
  }

  function setUp() {
    // The program's exit unwinds its stack with an ExitStatus exception, which
    // reaches the page when the exit comes after a sleep: it is no error.
    const quietExit = (e) => {
      const error = e.error || e.reason;
      if (error && error.name === 'ExitStatus') e.preventDefault();
    };
    window.addEventListener('error', quietExit);
    window.addEventListener('unhandledrejection', quietExit);
    fit();
    window.addEventListener('resize', fit);
    // The stage changes size with the bars (wrapped, shown, hidden) and full screen.
    new ResizeObserver(fit).observe(stage);
    window.addEventListener('keydown', onKeyDown, true);
    window.addEventListener('pointerdown', () => sound.start(), true);
    sound.setMuted(sound.muted);
    for (const id of SET_CONTROLS) $(id).disabled = true;
    KeptSets.tellWith(setStatus);

    // A click gives the keys back to the game; a button worked from the
    // keyboard keeps the focus, for the next button.
    const button = (id, action) => $(id).addEventListener('click', (e) => {
      action();
      if (e.detail > 0) canvas.focus();
    });
    button('open', () => $('files').click());
    button('download', KeptSets.download);
    button('remove', KeptSets.removeCurrent);
    button('demo', KeptSets.playDemo);
    KeptSets.inPlayWhen(() => running && gameBegun);
    button('mute', () => sound.setMuted(!sound.muted));
    button('fullscreen', async () => {
      try {
        await document.documentElement.requestFullscreen();
        // In full screen the page may have Esc and the browser's own keys too.
        if (navigator.keyboard && navigator.keyboard.lock) await navigator.keyboard.lock();
      } catch (e) {
        // TRANSLATORS: the bar's status line when the browser refuses full screen.
        setStatus(tr('Full screen is not allowed here.'));
      }
    });
    button('again', () => location.reload());
    $('files').addEventListener('change', (e) => {
      KeptSets.openPicked([...e.target.files]);
      e.target.value = '';  // the same files picked again are looked at again
    });
    $('sets').addEventListener('change', (e) => KeptSets.choose(e.target.value));
    $('language').addEventListener('change', (e) => chooseLanguage(e.target.value));
    canvas.focus();
  }

  // ---- The page's language (language.js): its words, the list in the bar,
  // and the catalog the program reads the game's words from.

  const languageLoaded = QuizLanguage.load().then(showPageWords);

  // Each element's words from the catalog; the HTML holds their English for
  // the first paint. A text's {link} stands for the link of that name.
  function showPageWords() {
    document.documentElement.lang = QuizLanguage.code();
    const text = (id, words) => { $(id).textContent = words; };
    const title = (id, words) => { $(id).title = words; };
    const label = (id, words) => $(id).setAttribute('aria-label', words);
    // TRANSLATORS: the bar's label of the list of kept games: one short word.
    text('sets-label', tr('Game'));
    // TRANSLATORS: the tip shown over the list of kept games.
    title('sets', tr('The games kept in this browser, each with its hall of fame: choosing one plays it'));
    // TRANSLATORS: a button in the bar: at most 14 letters (a phone's width holds two buttons a row).
    text('open', tr('Open a game'));
    // TRANSLATORS: the tip shown over the button "Open a game"; the keys stay as they are.
    title('open', tr('Keep and play a game of your own: pick its ten files, or the zip Download gave (Ctrl+Alt+O)'));
    // TRANSLATORS: a button in the bar: at most 14 letters.
    text('download', tr('Download'));
    // TRANSLATORS: the tip shown over the button "Download"; the keys stay as they are.
    title('download', tr('This game, with its hall of fame, as a zip that Open a game takes back (Ctrl+Alt+D)'));
    // TRANSLATORS: a button in the bar: at most 14 letters.
    text('remove', tr('Remove'));
    // TRANSLATORS: the tip shown over the button "Remove".
    title('remove', tr('Remove this game and its hall of fame from this browser (it asks first)'));
    // TRANSLATORS: a button in the bar: at most 14 letters.
    text('demo', tr('Demo game'));
    // TRANSLATORS: the tip shown over the button "Demo game".
    title('demo', tr('Play the demo game; the other games stay kept'));
    // TRANSLATORS: a button in the bar that turns the sound on and off: at most 14 letters.
    text('mute', tr('Sound'));
    // TRANSLATORS: the tip shown over the button "Sound"; the keys stay as they are.
    title('mute', tr('Sound on or off (Ctrl+Alt+M)'));
    // TRANSLATORS: a button in the bar: at most 14 letters.
    text('fullscreen', tr('Full screen'));
    // TRANSLATORS: the tip shown over the button "Full screen"; the keys stay as they are.
    title('fullscreen', tr('Full screen (Ctrl+Alt+F)'));
    // TRANSLATORS: the bar's label of the list of languages: one short word.
    text('language-label', tr('Language'));
    // TRANSLATORS: what a screen reader calls the picture of the game's screen.
    label('screen', tr('The game\'s text screen'));
    label('reader-screen', tr('The screen as text'));
    // TRANSLATORS: a button in the box over the screen when the game has ended.
    text('again', tr('Play again'));
    // TRANSLATORS: what a screen reader calls the group of buttons under the screen on a phone.
    label('touch', tr('Keys for the game'));
    // TRANSLATORS: what a screen reader calls the box where a player types a name.
    label('typed', tr('Your name'));
    // TRANSLATORS: the panel under the screen on a phone until the game starts.
    text('loading', tr('The game is loading. Its words show here in large type as it is played: the prompt, ' +
                       'or the question, its four answers and the points left.'));
    // TRANSLATORS: the page's footer. F1, F3 and the keys stay as they are.
    text('keys-help', tr('Keys as on a PC: F1 shows the right answer after a miss, F3 quits at a turn. ' +
                         'The page\'s keys: Ctrl+Alt+M sound, Ctrl+Alt+F full screen, Ctrl+Alt+O open a game, ' +
                         'Ctrl+Alt+D download; Ctrl+Alt+B goes to the page\'s buttons and back (Esc or a click on ' +
                         'the screen goes back too).'));
    // TRANSLATORS: the page's footer, after the keys; {font} and {fflate} are the links to the
    // font's and the zip library's licences ("Terminus Font", "fflate"), kept as they are.
    withLinks('about', tr('On a touch screen the buttons under the screen play. Every game opened here stays kept in ' +
                          'this browser with its hall of fame until you remove it: the list chooses which to play. ' +
                          'The font is {font} (SIL Open Font Licence); Download uses {fflate}.'));
    $('language').value = QuizLanguage.code();
  }

  // Sets an element's text, its {name}s replaced by its links of that id.
  function withLinks(id, words) {
    const element = $(id);
    const links = Object.fromEntries([...element.querySelectorAll('a')].map((a) => [a.id, a]));
    element.replaceChildren(...words.split(/(\{\w+\})/).map((part) =>
      links[part.slice(1, -1)] || document.createTextNode(part)));
  }

  // The game reads its words from the same catalog, where its machine finds it.
  function giveCatalog() {
    const bytes = QuizLanguage.catalogBytes();
    if (!bytes) return;
    const dir = `/locale/${QuizLanguage.code()}/LC_MESSAGES`;
    Module.FS.mkdirTree(dir);
    Module.FS.writeFile(`${dir}/quizwheel.mo`, bytes);
  }

  // Another language: the page starts afresh in it, after a yes where a game is in play.
  function chooseLanguage(code) {
    if (!KeptSets.mayEndGame()) {
      $('language').value = QuizLanguage.code();
      return;
    }
    QuizLanguage.choose(code);
    location.reload();
  }

  setUp();

  return {
    present, sound, nextKeyEvent, programEnded, startProgram, giveKey, expectInput, onInputExpected,
    language: () => QuizLanguage.code(),
    holdFiles: KeptSets.holdFiles, letGoOfFiles: KeptSets.letGoOfFiles, useFiles: KeptSets.useFiles,
    // For the browser tests: the screen as text and attributes, and the page's state.
    screen() {
      if (!running) return null;
      const lines = Module.UTF8ToString(Module._web_screen_dump()).split('\n');
      return { text: lines.slice(0, 25), attrs: lines.slice(25, 50) };
    },
    state() {
      const firstFrameMs = firstFrameTimes[0] ?? null;
      return { running, endedStatus, saved, firstFrameMs, firstFrameTimes, lastFrameMs, frames, expected, cursor, blinkTicks: tick };
    },
  };
})();

// The program's settings, beside the early start of its compilation (index.html).
var Module = Object.assign(self.Module || {}, {
  preRun: [() => KeptSets.mount()],
  onRuntimeInitialized: () => QuizPage.startProgram(),
});
