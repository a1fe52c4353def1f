// The page around the browser edition of quizwheel: the canvas that shows the
// program's 80 x 25 screen, the keyboard, WebAudio square waves, and the game
// set's files kept in the browser's IndexedDB. The program calls QuizPage from
// src/platform/web/web_machine.cpp; the buttons and the tests use the rest.
'use strict';

const GAME_DIR = '/game';  // the set being played, kept in IndexedDB
const DEMO_DIR = '/demo';  // the demo set, preloaded with the program
// The set's tables and indexes, and the journal of a change the program could
// not finish (it finishes it when it next starts).
const TABLE_EXTENSIONS = ['CFG', 'DBF', 'HOF', 'HPX', 'HNX', 'JNL'];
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
  let firstFrameMs = null;
  let frames = 0;

  const setStatus = (text) => { $('status').textContent = text; };
  const extension = (name) => (name.includes('.') ? name.split('.').pop().toUpperCase() : '');
  const isTableFile = (name) => TABLE_EXTENSIONS.includes(extension(name));

  // ---- The screen: the program draws changed cells into an image in its
  // memory; the page copies just those cells to the canvas.

  let image = null;
  let cursor = { shown: false };
  let blinking = [];   // [{x, y, rgb}] cells whose text blinks
  let covered = [];    // rectangles the cursor or blinking covers now
  let tick = 0;
  let ticker = null;

  const css = (rgb) => '#' + rgb.toString(16).padStart(6, '0');

  function present(heap, pixels, runs, runCount, cursorPtr, blinkPtr, blinkCount) {
    if (!image || image.data.buffer !== heap.buffer || image.data.byteOffset !== pixels) {
      image = new ImageData(new Uint8ClampedArray(heap.buffer, pixels, FRAME_WIDTH * FRAME_HEIGHT * 4),
                            FRAME_WIDTH, FRAME_HEIGHT);
    }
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
    if (cursor.shown || blinking.length) {
      if (!ticker) ticker = setInterval(() => { tick++; paintBlinking(); }, BLINK_TICK_MS);
    } else if (ticker) {
      clearInterval(ticker);
      ticker = null;
    }
    frames++;
    if (firstFrameMs === null) firstFrameMs = performance.now();
  }

  // Puts back what the cursor and hidden text covered, then covers again for
  // this phase: the cursor in its cell's colour, blinking text in its background.
  function paintBlinking() {
    for (const r of covered) draw.putImageData(image, 0, 0, r.x, r.y, r.w, r.h);
    covered = [];
    const cover = (x, y, w, h, rgb) => {
      draw.fillStyle = css(rgb);
      draw.fillRect(x, y, w, h);
      covered.push({ x, y, w, h });
    };
    if ((tick & 2) !== 0) {
      for (const cell of blinking) cover(cell.x, cell.y, CELL_WIDTH, CELL_HEIGHT, cell.rgb);
    }
    if (cursor.shown && (tick & 1) === 0) cover(cursor.x, cursor.y, cursor.w, cursor.h, cursor.rgb);
  }

  // The screen as large as the stage holds, its aspect kept: by whole device
  // pixels where that is large enough, else by the exact factor (CSS pixels
  // for each of the screen's).
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const exact = Math.min(stage.clientWidth / FRAME_WIDTH, stage.clientHeight / FRAME_HEIGHT);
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
    const first = [...$('bar').querySelectorAll('button')].find((b) => !b.disabled);
    if (first) first.focus();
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
    if (pageKey(event)) {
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
      $('mute').textContent = muted ? 'Sound off' : 'Sound on';
      $('mute').setAttribute('aria-pressed', String(muted));
    },
  };

  // ---- Files: the set lives in Emscripten's file system, kept in IndexedDB
  // and shared with the page's other tabs, each with its own copy. A tab reads
  // what is kept and writes its changes back only while it holds the kept
  // folder's Web Lock: the program holds it while the table kit holds the
  // set's lock (see holdFiles). A tab whose game is in play also holds a
  // shared lock, so that no other tab replaces the set under it (replaceSet).

  function tableFiles(dir) {
    return Module.FS.readdir(dir).filter(isTableFile).sort();
  }

  function configurationIn(dir) {
    return tableFiles(dir).find((name) => extension(name) === 'CFG');
  }

  function copySet(from, to) {
    for (const name of tableFiles(from)) Module.FS.writeFile(`${to}/${name}`, Module.FS.readFile(`${from}/${name}`));
  }

  const FILES_LOCK = `quizwheel ${GAME_DIR}`;
  const PLAY_LOCK = `quizwheel ${GAME_DIR} in play`;  // shared by the tabs whose game is in play

  // Runs work (async, never before the caller's task ends) holding a Web
  // Lock; work gets the lock, or null when options.ifAvailable found it held.
  // Where the browser has none (a page served over plain http from another
  // machine) the tabs go unlocked.
  function whileLocked(name, options, work) {
    if (!navigator.locks) return Promise.resolve({ name }).then(work);
    return navigator.locks.request(name, options, work);
  }

  // Runs work holding the kept folder's exclusive Web Lock.
  const whileHolding = (work) => whileLocked(FILES_LOCK, { mode: 'exclusive' }, work);

  // A Web Lock the program keeps across its calls. take(patienceMs) asks for
  // it (once) and waits up to patienceMs (unless negative) for it: 1 when it
  // is held, 0 when the patience ran out first (it is still asked for).
  // letGo() lets go of it; its promise settles once others may have it.
  function keptLock(name, mode) {
    let asked = null;  // a promise of the function that lets go, once granted
    let release = null;
    let free = Promise.resolve();
    return {
      async take(patienceMs) {
        if (!asked) {
          asked = new Promise((granted) => {
            free = whileLocked(name, { mode }, () => new Promise((done) => granted(done)));
          });
        }
        const patience = new Promise((resolve) => { if (patienceMs >= 0) setTimeout(resolve, patienceMs, null); });
        const granted = await Promise.race([asked, patience]);
        if (!granted) return 0;
        asked = null;
        release = granted;
        return 1;
      },
      letGo() {
        const done = release;
        release = null;
        if (!done) return Promise.resolve();
        done();
        return free;
      },
      held: () => release !== null,
    };
  }

  // Reads what is kept into the folder (populate) or writes the folder's
  // changes to IndexedDB. Whether it worked.
  function sync(populate) {
    return new Promise((done) => Module.FS.syncfs(populate, (err) => {
      if (err) {
        setStatus(populate ? 'This browser keeps no files: results last until the page closes.'
                           : 'This browser did not keep the files: results last until the page closes.');
      }
      done(!err);
    }));
  }

  // The program's hold on the files (see page_hold_files in web_machine.cpp),
  // its use of them while its game is in play (page_use_files), and its end.
  const filesHeld = keptLock(FILES_LOCK, 'exclusive');
  const inPlay = keptLock(PLAY_LOCK, 'shared');
  let kept = true;    // whether the last let-go kept the folder

  async function holdFiles(patienceMs) {
    if (!(await filesHeld.take(patienceMs))) return 0;
    await sync(true);
    return 1;
  }

  async function letGoOfFiles() {
    kept = await sync(false);
    filesHeld.letGo();
  }

  const useFiles = (patienceMs) => inPlay.take(patienceMs);

  // The set on disk is replaced and the page starts afresh with it, unless a
  // game is in play in another tab: its files are not replaced under it.
  // This tab's own game ends with the page.
  async function replaceSet(files) {
    const playing = inPlay.held();
    await inPlay.letGo();
    const replace = () => whileHolding(async () => {
      for (const name of Module.FS.readdir(GAME_DIR)) {
        if (name !== '.' && name !== '..') Module.FS.unlink(`${GAME_DIR}/${name}`);
      }
      for (const [name, data] of files) Module.FS.writeFile(`${GAME_DIR}/${name}`, data);
      await sync(false);
      return true;
    });
    const replaced = await whileLocked(PLAY_LOCK, { mode: 'exclusive', ifAvailable: true }, (lock) => lock && replace());
    if (replaced) {
      location.reload();
      return;
    }
    if (playing) await inPlay.take(-1);
    setStatus('A game is being played on this set in another tab: try again when it has ended.');
  }

  async function openPicked(picked) {
    const tables = picked.filter((f) => isTableFile(f.name));
    if (tables.filter((f) => extension(f.name) === 'CFG').length !== 1) {
      setStatus('Pick the ten files of one game: its .CFG, the six .DBF, and the .HOF, .HPX and .HNX.');
      return;
    }
    // Names are kept as they are: the program matches them whatever their case.
    replaceSet(await Promise.all(tables.map(async (f) => [f.name, new Uint8Array(await f.arrayBuffer())])));
  }

  function download() {
    const files = {};
    for (const name of tableFiles(GAME_DIR)) files[name] = Module.FS.readFile(`${GAME_DIR}/${name}`);
    const zip = fflate.zipSync(files, { level: 6 });
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([zip], { type: 'application/zip' }));
    link.download = `${configurationIn(GAME_DIR).replace(/\.[^.]*$/, '')}.zip`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  // ---- Start and end.

  function mountGameDir() {
    Module.FS.mkdir(GAME_DIR);
    Module.FS.mount(Module.FS.filesystems.IDBFS, {}, GAME_DIR);
    Module.addRunDependency('game-files');
    sync(true).then(() => Module.removeRunDependency('game-files'));
  }

  // A first visit (or "Demo game") plays the demo set, kept at once so that
  // every tab plays the same set.
  async function startProgram() {
    if (!configurationIn(GAME_DIR)) {
      await whileHolding(async () => {
        await sync(true);
        if (configurationIn(GAME_DIR)) return;  // another tab made it meanwhile
        copySet(DEMO_DIR, GAME_DIR);
        await sync(false);
      });
    }
    const config = configurationIn(GAME_DIR);
    Module.FS.chdir(GAME_DIR);
    for (const id of ['open', 'download', 'demo']) $(id).disabled = false;
    running = true;
    Module.callMain([config.replace(/\.[^.]*$/, '')]);
  }

  // The program has ended: it kept its results each time the kit let go of
  // its files, the last time as it ended; another game is offered.
  function programEnded(status, message) {
    running = false;
    expectInput('none');
    inPlay.letGo();
    keyWaiter = null;
    endedStatus = status;
    const text = status === 0
      ? 'The game is over.'
      : `The game stopped (status ${status}).${message ? '\n' + message : ''}`;
    $('ended').hidden = false;
    saved = kept;
    $('ended-text').textContent = kept ? `${text}\nThe results are kept in this browser.` : text;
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
    for (const id of ['open', 'download', 'demo']) $(id).disabled = true;

    // A click gives the keys back to the game; a button worked from the
    // keyboard keeps the focus, for the next button.
    const button = (id, action) => $(id).addEventListener('click', (e) => {
      action();
      if (e.detail > 0) canvas.focus();
    });
    button('open', () => $('files').click());
    button('download', download);
    button('demo', () => replaceSet([]));
    button('mute', () => sound.setMuted(!sound.muted));
    button('fullscreen', async () => {
      try {
        await document.documentElement.requestFullscreen();
        // In full screen the page may have Esc and the browser's own keys too.
        if (navigator.keyboard && navigator.keyboard.lock) await navigator.keyboard.lock();
      } catch (e) {
        setStatus('Full screen is not allowed here.');
      }
    });
    button('again', () => location.reload());
    $('files').addEventListener('change', (e) => openPicked([...e.target.files]));
    canvas.focus();
  }

  setUp();

  return {
    present, sound, nextKeyEvent, holdFiles, letGoOfFiles, useFiles, programEnded, mountGameDir, startProgram,
    giveKey, expectInput, onInputExpected,
    // For the browser tests: the screen as text and attributes, and the page's state.
    screen() {
      if (!running) return null;
      const lines = Module.UTF8ToString(Module._web_screen_dump()).split('\n');
      return { text: lines.slice(0, 25), attrs: lines.slice(25, 50) };
    },
    state() { return { running, endedStatus, saved, firstFrameMs, frames, expected }; },
  };
})();

var Module = {
  preRun: [() => QuizPage.mountGameDir()],
  onRuntimeInitialized: () => QuizPage.startProgram(),
};
