// The game sets this browser keeps: each in a folder of its own, named by its
// base name, in the folder that IndexedDB keeps (/game/DEMO, /game/QUIZ ...).
// Each tab plays the one it last chose (in sessionStorage), a new tab the one
// chosen last in any (in localStorage). Each set is
// shared with the page's other tabs, each tab with its own copy: a tab reads
// what is kept of a set and writes its changes back only while it holds that
// set's Web Lock, so two tabs playing different sets never wait for each other.
// A new set is checked whole before it is kept, and nothing kept goes without
// the player's yes.
'use strict';

const KeptSets = (() => {
  const ROOT = '/game';       // kept in IndexedDB: a folder for each set
  const DEMO_COPY = '/demo';  // the demo as the program came with it, preloaded
  const DEMO = 'DEMO';
  const CHOSEN = 'quizwheel.set';
  // A set's tables and indexes, the journal of a change the program could
  // not finish (it finishes it when it next starts), and its log, whose
  // changes the program replays when it next opens the set.
  const TABLE_EXTENSIONS = ['CFG', 'DBF', 'HOF', 'HPX', 'HNX', 'JNL', 'WAL'];
  const EXCLUSIVE = { mode: 'exclusive' };

  const $ = (id) => document.getElementById(id);
  let say = () => {};
  const extension = (name) => (name.includes('.') ? name.split('.').pop().toUpperCase() : '');
  const stem = (name) => name.replace(/\.[^.]*$/, '');
  const isTableFile = (name) => TABLE_EXTENSIONS.includes(extension(name));
  const folder = (base) => `${ROOT}/${base}`;
  const inFolder = (dir) => (path) => path === dir || path.startsWith(`${dir}/`);
  // A table file straight in ROOT: where the page kept its one set before.
  const isLoose = (path) => path.lastIndexOf('/') === ROOT.length && isTableFile(path);
  // The ten files of the set named base, as the program names them.
  const tenNames = (base) => [`${base}.CFG`, ...[1, 2, 3, 4, 5, 6].map((n) => `${base}${n}.DBF`),
                              `${base}.HOF`, `${base}.HPX`, `${base}.HNX`];
  // The set's log: it goes wherever the ten go, when the set has one.
  const logName = (base) => `${base}.WAL`;
  // This layout's log, and the one before the mark, which the program still reads.
  const LOG_MAGICS = ['QUIZWAL2', 'QUIZWAL1'];

  const exists = (path) => Module.FS.analyzePath(path).exists;
  const isFolder = (path) => exists(path) && Module.FS.isDir(Module.FS.stat(path).mode);
  const namesIn = (dir) => (isFolder(dir) ? Module.FS.readdir(dir).filter((n) => n !== '.' && n !== '..') : []);
  const tableFiles = (dir) => namesIn(dir).filter(isTableFile).sort();
  const configurationIn = (dir) => tableFiles(dir).find((name) => extension(name) === 'CFG');
  const keptSets = () => namesIn(ROOT).filter((name) => configurationIn(folder(name)));

  // Reads what IndexedDB keeps of the paths within() takes (populate), or
  // writes this page's copy of them there; the rest stays as it is on both
  // sides, so a tab never writes a set it does not hold. Whether it worked.
  function sync(populate, within) {
    const idbfs = Module.FS.filesystems.IDBFS;
    const mount = { mountpoint: ROOT };
    const only = (set) => ({ ...set, entries: Object.fromEntries(Object.entries(set.entries).filter(([p]) => within(p))) });
    return new Promise((done) => {
      const finish = (err) => {
        if (err) {
          // TRANSLATORS: the bar's status line (which wraps) when the browser keeps no files.
          say(populate ? tr('This browser keeps no files: results last until the page closes.')
                       // TRANSLATORS: the bar's status line (which wraps) when keeping the files failed.
                       : tr('This browser did not keep the files: results last until the page closes.'));
        }
        done(!err);
      };
      idbfs.getLocalSet(mount, (err, local) => {
        if (err) return finish(err);
        idbfs.getRemoteSet(mount, (failed, remote) => {
          if (failed) return finish(failed);
          idbfs.reconcile(only(populate ? remote : local), only(populate ? local : remote), finish);
        });
      });
    });
  }

  // ---- Locks: for each set, its folder's (the files) and a shared one that
  // every tab whose game is in play on it holds, so that no other tab replaces
  // or removes the set under it.

  const filesLock = (dir) => `quizwheel ${dir}`;
  const playLock = (dir) => `quizwheel ${dir} in play`;

  // Runs work (async, never before the caller's task ends) holding a Web
  // Lock; work gets the lock, or null when options.ifAvailable found it held.
  // Where the browser has none (a page served over plain http from another
  // machine) the tabs go unlocked.
  function whileLocked(name, options, work) {
    if (!navigator.locks) return Promise.resolve({ name }).then(work);
    return navigator.locks.request(name, options, work);
  }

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

  // ---- The program's hold on its set's files (page_hold_files in
  // web_machine.cpp), its use of them while its game is in play
  // (page_use_files), and its end.

  let current = DEMO;  // the set this page plays
  let filesHeld = null;
  let inPlay = null;
  let kept = true;      // whether the last let-go kept the folder
  let leaving = false;  // the set was replaced or removed: the page reloads

  // Once the page is leaving, the program's next hold never comes: what it
  // would write back belongs to the set that was there before.
  async function holdFiles(patienceMs) {
    if (!(await filesHeld.take(patienceMs))) return 0;
    if (leaving) {
      filesHeld.letGo();
      return new Promise(() => {});
    }
    await sync(true, inFolder(folder(current)));
    return 1;
  }

  async function letGoOfFiles() {
    kept = await sync(false, inFolder(folder(current)));
    filesHeld.letGo();
  }

  const useFiles = (patienceMs) => inPlay.take(patienceMs);

  // The program has ended: whether its results are kept.
  function programEnded() {
    inPlay.letGo();
    return kept;
  }

  // ---- Start.

  // The program's file syncs (fsync reaches the mount's syncfs) write back
  // this tab's set alone, under its folder's lock: IDBFS's own syncfs would
  // write this tab's copy of every kept set over what other tabs kept since.
  // One mount with the page's per-set sync in place of the mount's keeps the
  // one database every tab and the older page share.
  function syncPlayed(populate, callback) {
    const dir = folder(current);
    const syncing = filesHeld && filesHeld.held() ? sync(populate, inFolder(dir))
      : whileLocked(filesLock(dir), EXCLUSIVE, () => sync(populate, inFolder(dir)));
    syncing.then((ok) => callback(ok ? null : new Error('not kept')));
  }

  // The database index.html opened while the program loaded serves the
  // mount, where it is the one the mount would open.
  function mount() {
    Module.FS.mkdir(ROOT);
    const idbfs = Module.FS.filesystems.IDBFS;
    Module.FS.mount({ ...idbfs, syncfs: (mount, populate, callback) => syncPlayed(populate, callback) }, {}, ROOT);
    Module.addRunDependency('kept-sets');
    Promise.resolve(Module.keptDatabase).then((db) => {
      if (db && db.version === idbfs.DB_VERSION && !idbfs.dbs[ROOT]) idbfs.dbs[ROOT] = db;
      else if (db) db.close();
      return sync(true, () => true);
    }).then(() => Module.removeRunDependency('kept-sets'));
  }

  // The one set the page kept before it kept each in a folder moves into its
  // own, once, losing nothing, and stays the one played. A tab of the older
  // page still playing it is waited for.
  async function moveOldSet() {
    if (!configurationIn(ROOT)) return;
    // TRANSLATORS: the bar's status line (which wraps) while an older page in another tab holds the games.
    const waiting = setTimeout(say, 1000, tr('Waiting for another tab of quizwheel, an older page: reload or close it.'));
    await whileLocked(playLock(ROOT), EXCLUSIVE, () => whileLocked(filesLock(ROOT), EXCLUSIVE, async () => {
      await sync(true, isLoose);
      const loose = namesIn(ROOT).filter((name) => isLoose(`${ROOT}/${name}`));
      const config = loose.find((name) => extension(name) === 'CFG');
      if (!config) return;  // another tab moved it meanwhile
      const base = stem(config).toUpperCase();
      const dir = folder(base);
      if (configurationIn(dir)) return;  // never over a set kept since
      if (!isFolder(dir)) Module.FS.mkdir(dir);
      for (const name of loose) Module.FS.rename(`${ROOT}/${name}`, `${dir}/${name}`);
      await sync(false, (path) => isLoose(path) || inFolder(dir)(path));
      if (!chosenSet()) remember(base);
    }));
    clearTimeout(waiting);
    say('');
  }

  // The demo is made from the program's copy the first time it is played,
  // and kept at once so that every tab plays the same.
  function makeDemo() {
    const dir = folder(DEMO);
    return whileLocked(filesLock(dir), EXCLUSIVE, async () => {
      await sync(true, inFolder(dir));
      if (configurationIn(dir)) return;  // another tab made it meanwhile
      if (!isFolder(dir)) Module.FS.mkdir(dir);
      for (const name of tableFiles(DEMO_COPY)) Module.FS.writeFile(`${dir}/${name}`, Module.FS.readFile(`${DEMO_COPY}/${name}`));
      await sync(false, inFolder(dir));
    });
  }

  // Enters the chosen set's folder, the demo made if it is the demo; returns
  // the name to give the program (its configuration's, without extension).
  async function start() {
    await moveOldSet();
    const chosen = chosenSet();
    current = chosen && keptSets().includes(chosen) ? chosen : DEMO;
    const dir = folder(current);
    filesHeld = keptLock(filesLock(dir), 'exclusive');
    inPlay = keptLock(playLock(dir), 'shared');
    if (!configurationIn(dir)) await makeDemo();
    const list = $('sets');
    list.replaceChildren(...[...new Set([DEMO, ...keptSets()])].sort().map((base) => new Option(base, base)));
    list.value = current;
    Module.FS.chdir(dir);
    return stem(configurationIn(dir));
  }

  // ---- The bar's buttons.

  // Whether a game the player has begun may end for the set named base
  // (the player is asked; yes when no game is in play).
  let gameInPlay = () => false;
  // TRANSLATORS: a question in the browser's own dialog; {base} is a game's name (up to 8 letters).
  const endGameFirst = (base) => !gameInPlay() || window.confirm(tr('A game is being played: end it and open {base}?', { base }));

  // Whether the page may start afresh (the player is asked where a game is in play).
  // TRANSLATORS: a question in the browser's own dialog, before the page changes its language.
  const mayEndGame = () => !gameInPlay() || window.confirm(tr('A game is being played: end it?'));

  // The set this tab plays: its own last choice, which its reloads keep, or
  // for a new tab the last chosen in any.
  const chosenSet = () => sessionStorage.getItem(CHOSEN) || localStorage.getItem(CHOSEN);
  function remember(base) {
    sessionStorage.setItem(CHOSEN, base);
    localStorage.setItem(CHOSEN, base);
  }

  // Plays another set: the page starts afresh with it.
  function play(base) {
    remember(base);
    location.reload();
  }

  // The same from the bar, after a yes where a game is in play: whether it goes.
  function choose(base) {
    if (!endGameFirst(base)) {
      $('sets').value = current;
      return false;
    }
    play(base);
    return true;
  }

  // Puts files ([name, bytes]; null: none) in place of the set's folder,
  // unless a game is in play on the set in another tab: that is said at once,
  // before ask() puts any question to the player (async, whether to go on).
  // This tab's own game on it ends with the page. Whether it did.
  async function replace(base, files, ask) {
    const dir = folder(base);
    const ours = base === current && inPlay.held();
    if (ours) await inPlay.letGo();
    const write = () => whileLocked(filesLock(dir), EXCLUSIVE, async () => {
      for (const name of namesIn(dir)) Module.FS.unlink(`${dir}/${name}`);
      if (files) {
        if (!isFolder(dir)) Module.FS.mkdir(dir);
        for (const [name, bytes] of files) Module.FS.writeFile(`${dir}/${name}`, bytes);
      } else if (isFolder(dir)) {
        if (Module.FS.cwd() === dir) Module.FS.chdir(ROOT);  // the program's folder, going with the page
        Module.FS.rmdir(dir);
      }
      await sync(false, inFolder(dir));
      leaving = true;
    });
    const outcome = await whileLocked(playLock(dir), { mode: 'exclusive', ifAvailable: true }, async (lock) => {
      if (!lock) return 'in play';
      if (!(await ask())) return 'no';
      await write();
      return 'done';
    });
    if (outcome === 'done') return true;
    if (ours) await inPlay.take(-1);
    // TRANSLATORS: the bar's status line when the player said no.
    say(outcome === 'no' ? tr('Nothing was changed.')
      // TRANSLATORS: the bar's status line (which wraps); {base} is a game's name (up to 8 letters).
      : tr('A game of {base} is being played in another tab: try again when it has ended.', { base }));
    return false;
  }

  async function removeCurrent() {
    const base = current;
    const ask = async () => window.confirm(base === DEMO
      // TRANSLATORS: a question in the browser's own dialog, before the demo game is removed.
      ? tr('Remove the game {base} and its hall of fame from this browser? It comes back fresh from the program\'s copy.', { base })
      // TRANSLATORS: a question in the browser's own dialog; {base} is a game's name (up to 8 letters).
      : tr('Remove the game {base} and its hall of fame from this browser?', { base }));
    if (await replace(base, null, ask)) play(DEMO);
  }

  // What is wrong with one of a set's files, by its kind; '' when nothing.
  function fileFault(name, bytes) {
    const kind = extension(name);
    if (kind === 'WAL') return logFault(bytes);
    return ['HPX', 'HNX'].includes(kind) ? indexFault(bytes) : tableFault(bytes);
  }

  // The same for the set's log, by its header's first bytes: a log cut short
  // within its header holds nothing, and the program makes it afresh.
  function logFault(bytes) {
    const head = String.fromCharCode(...bytes.subarray(0, 8));
    // TRANSLATORS: why a picked file was refused, after its name ("QUIZ.WAL is not a quizwheel log.").
    return LOG_MAGICS.some((magic) => magic.startsWith(head)) ? '' : tr('{name} is not a quizwheel log.');
  }

  // TRANSLATORS: why a picked file was refused, after its name ("QUIZ1.DBF is not a dBASE table.").
  const NOT_A_TABLE = N_('{name} is not a dBASE table.');
  // TRANSLATORS: why a picked file was refused, after its name ("QUIZ.HPX is not a dBASE index.").
  const NOT_AN_INDEX = N_('{name} is not a dBASE index.');

  // What is wrong with a dBASE III table, as the program's table kit reads
  // its header, and its header length and record count against its size; ''
  // when nothing.
  function tableFault(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const headerLength = bytes.length >= 10 ? view.getUint16(8, true) : 0;
    if (headerLength > bytes.length || headerLength > 32767) return tr(NOT_A_TABLE);
    let recordLength = 1;  // the deletion flag
    for (let at = 32; at + 32 <= headerLength && bytes[at] !== 0x0d; at += 32) {
      const width = bytes[at + 11] === 0x43 ? view.getUint16(at + 16, true) : bytes[at + 16];  // 'C': 16 bits
      if (width === 0) return tr(NOT_A_TABLE);
      recordLength += width;
    }
    if (recordLength === 1 || recordLength > 32767) return tr(NOT_A_TABLE);
    const counted = view.getUint32(4, true);
    const there = Math.floor((bytes.length - headerLength) / recordLength);
    // TRANSLATORS: why a picked file was refused; {name} is the file's name, {counted} and {there} numbers of records.
    return counted > there ? tr('{name} is cut short (its header counts {counted} records, the file holds {there}).', { counted, there }) : '';
  }

  // The same for a dBASE III index (.NDX): its 512-byte header block, its key
  // length and its blocks against its size.
  function indexFault(bytes) {
    if (bytes.length < 512) return tr(NOT_AN_INDEX);
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const [root, blocks] = [view.getUint32(0, true), view.getUint32(4, true)];
    const [keyLength, perBlock, entrySize] = [12, 14, 18].map((at) => view.getUint16(at, true));
    if (keyLength < 1 || keyLength > 100 || perBlock < 4 || perBlock > 50 || entrySize < keyLength + 8 ||
        8 + 4 * entrySize > 512 || root < 1 || root >= blocks) return tr(NOT_AN_INDEX);
    const there = Math.ceil(bytes.length / 512);
    // TRANSLATORS: why a picked file was refused; {name} is the file's name, {blocks} and {there} numbers of blocks.
    return blocks > there ? tr('{name} is cut short (its header counts {blocks} blocks of 512 bytes, the file holds {there}).', { blocks, there }) : '';
  }

  // The zip library, loaded the first time a zip is opened or made: most
  // visits need none, and the first frame waits for no more than it must.
  let zipLibrary = null;
  function zipKit() {
    zipLibrary ||= new Promise((loaded, failed) => {
      const script = document.createElement('script');
      script.src = 'fflate.js';
      script.onload = () => loaded(window.fflate);
      script.onerror = () => {
        zipLibrary = null;
        // TRANSLATORS: the bar's status line when the zip library failed to load.
        failed(new Error(tr('The zip library could not be loaded: try again.')));
      };
      document.head.append(script);
    });
    return zipLibrary;
  }

  // The files picked, the table files inside a picked zip among them (its
  // folders left out), as [name, bytes].
  async function unpack(picked) {
    const files = [];
    const base = (path) => path.split('/').pop();
    for (const file of picked) {
      const bytes = new Uint8Array(await file.arrayBuffer());
      if (extension(file.name) !== 'ZIP') {
        files.push([file.name, bytes]);
        continue;
      }
      const { unzipSync } = await zipKit();
      let entries;
      try {
        entries = unzipSync(bytes, { filter: (entry) => isTableFile(base(entry.name)) });
      } catch (e) {
        // TRANSLATORS: the bar's status line; {name} is the name of the file picked.
        throw new Error(tr('{name} is not a zip file that can be read.', { name: file.name }));
      }
      for (const [path, data] of Object.entries(entries)) files.push([base(path), data]);
    }
    return files;
  }

  // Names as a list in the page's language ("A, B and C").
  const listed = (names) => (names.length < 2 ? names.join('')
    // TRANSLATORS: a list of file or game names: {first} is all but the last, joined by ", ".
    : tr('{first} and {last}', { first: names.slice(0, -1).join(', '), last: names.at(-1) }));

  // The one game among the files: { base, files } with its ten files and its
  // log if one was picked, or { refusal } saying what is missing or wrong.
  // Names match in any case.
  function gameIn(files) {
    const byName = new Map();
    const twice = [];
    for (const [name, bytes] of files) {
      if (byName.has(name.toUpperCase())) twice.push(name);
      byName.set(name.toUpperCase(), [name, bytes]);
    }
    const bases = new Set();
    for (const name of byName.keys()) {
      // A base name has no dot, as on DOS: a folder never looks like a table file.
      const m = /^([^.]+?)(\.CFG|[1-6]\.DBF|\.HOF|\.HPX|\.HNX|\.WAL)$/.exec(name);
      if (m) bases.add(m[1]);
    }
    const present = (base) => tenNames(base).filter((name) => byName.has(name)).length;
    const ranked = [...bases].sort((a, b) => present(b) - present(a));
    if (!ranked.length) {
      // TRANSLATORS: the bar's status line (which wraps). The file names stay as they are.
      return { refusal: tr('No game among the files picked: pick the ten files of one game (BASE.CFG, BASE1.DBF to ' +
                           'BASE6.DBF, BASE.HOF, BASE.HPX and BASE.HNX, with its log BASE.WAL if it has one), ' +
                           'or the zip Download gave.') };
    }
    const complete = ranked.filter((base) => present(base) === 10);
    // TRANSLATORS: the bar's status line; {games} lists the games' names ("QUIZ and DEMO").
    if (complete.length > 1) return { refusal: tr('The files picked hold {games}: pick one game.', { games: listed(complete) }) };
    const base = ranked[0];
    const missing = tenNames(base).filter((name) => !byName.has(name));
    // TRANSLATORS: the bar's status line; {names} lists the files' names ("QUIZ.HOF and QUIZ.HPX").
    if (missing.length) return { refusal: trn('{names} is missing.', '{names} are missing.', missing.length, { names: listed(missing) }) };
    const names = [...tenNames(base), ...(byName.has(logName(base)) ? [logName(base)] : [])];
    const doubled = twice.filter((name) => names.includes(name.toUpperCase()));
    // TRANSLATORS: the bar's status line; {name} is a file's name.
    if (doubled.length) return { refusal: tr('{name} is among the files picked twice: pick one game.', { name: doubled[0] }) };
    const chosen = names.map((name) => byName.get(name));
    for (const [name, bytes] of chosen) {
      const fault = fileFault(name, bytes);
      if (fault) return { refusal: fault.replace('{name}', name) };
    }
    return { base, files: chosen };
  }

  // A set picked (its ten files, or a zip of them) is kept and played, after
  // a yes where it would replace a kept set of its name and hall of fame.
  async function openPicked(picked) {
    let game;
    try {
      game = gameIn(await unpack(picked));
    } catch (e) {
      game = { refusal: e.message };
    }
    if (game.refusal) {
      // TRANSLATORS: the bar's status line: {refusal} is what was wrong with the files picked.
      say(tr('{refusal} Nothing was changed.', { refusal: game.refusal }));
      return;
    }
    const dir = folder(game.base);
    const ask = async () => {
      if (!endGameFirst(game.base)) return false;
      if (game.base !== current) await sync(true, inFolder(dir));  // kept by another tab meanwhile?
      // TRANSLATORS: a question in the browser's own dialog; {base} is a game's name (up to 8 letters).
      return !configurationIn(dir) || window.confirm(tr('The game {base} is kept in this browser already. ' +
                                                        'Replace it, and its hall of fame, with the one picked?', { base: game.base }));
    };
    if (await replace(game.base, game.files, ask)) play(game.base);
  }

  // The set's ten files as this tab has them, with its hall of fame and its
  // log (changes not yet written into the tables), as a zip that Open a game
  // takes back.
  async function download() {
    let zipSync;
    try {
      ({ zipSync } = await zipKit());
    } catch (e) {
      say(e.message);
      return;
    }
    const dir = folder(current);
    const config = configurationIn(dir);
    const base = stem(config).toUpperCase();
    const names = [...tenNames(base), logName(base)];
    const files = {};
    for (const name of tableFiles(dir)) {
      if (names.includes(name.toUpperCase())) files[name] = Module.FS.readFile(`${dir}/${name}`);
    }
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([zipSync(files, { level: 6 })], { type: 'application/zip' }));
    link.download = `${stem(config)}.zip`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  return {
    mount, start, holdFiles, letGoOfFiles, useFiles, programEnded, openPicked, download, removeCurrent, play,
    choose, mayEndGame, playDemo: () => choose(DEMO),
    // Where the page shows what a button did.
    tellWith(show) { say = show; },
    // How the page tells whether a game is in play.
    inPlayWhen(test) { gameInPlay = test; },
  };
})();
