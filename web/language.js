// The page's language: the one this tab chose in the bar, else the first of
// the browser's languages (navigator.languages) that has a catalog, else
// English. Its catalog is the game's own compiled .mo (locale/LANG.mo beside
// the page), read here for the page's words and handed to the program for the
// game's. A text the catalog lacks stays English. The page's texts are marked
// tr(), trc() with a context, trn() with a count and N_() where looked up
// later, as the game's are; a value goes into a text by its name in braces
// ("{base}"), so a translation may put it anywhere.
'use strict';

const QuizLanguage = (() => {
  const CHOSEN = 'quizwheel.language';  // this tab's choice, in sessionStorage

  // The first language asked for of those there are (codes): "pt-BR" finds pt.
  function pick(asked, codes) {
    for (const tag of asked) {
      const code = String(tag).toLowerCase().split(/[-_]/)[0];
      if (codes.includes(code)) return code;
    }
    return 'en';
  }

  // ---- The compiled catalog (GNU .mo: a magic word giving the byte order,
  // the count of texts, then two tables of [length, offset] for the
  // originals and the translations). A context is "context\x04text", plural
  // forms are separated by NUL. Bad bytes give an empty catalog.
  function parseCatalog(bytes) {
    const messages = new Map();
    let plural = (n) => (n === 1 ? 0 : 1);
    try {
      const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
      const magic = view.getUint32(0, true);
      const little = magic === 0x950412de;
      if (!little && magic !== 0xde120495) return { messages, plural };
      const word = (at) => view.getUint32(at, little);
      const utf8 = new TextDecoder('utf-8', { fatal: true });
      const string = (table, i) => {
        const length = word(table + 8 * i);
        const offset = word(table + 8 * i + 4);
        if (offset + length > bytes.byteLength) throw new RangeError('a text past the end');
        return utf8.decode(bytes.subarray(offset, offset + length));
      };
      const count = word(8);
      const originals = word(12);
      const translations = word(16);
      // A plural's original is its English forms separated by NUL; the first is its key.
      for (let i = 0; i < count; i++) messages.set(string(originals, i).split('\0')[0], string(translations, i).split('\0'));
      const header = (messages.get('') || [''])[0];
      const rule = /^Plural-Forms:.*\bplural=([^;\n]*)/m.exec(header);
      if (rule) plural = pluralRule(rule[1]);
    } catch (e) {
      messages.clear();
    }
    return { messages, plural };
  }

  // A catalog's Plural-Forms formula (C's integer expressions in n) as a
  // function, read by a small parser: the catalog's text is never run.
  function pluralRule(formula) {
    const tokens = formula.match(/\d+|[n()?:]|[=!<>]=|&&|\|\||[-+*\/%<>!]|\S/g) || [];
    let at = 0;
    const peek = () => tokens[at];
    const take = (t) => {
      if (tokens[at] !== t) throw new SyntaxError(`"${t}" expected in the plural formula`);
      at++;
    };
    const BINARY = [['||'], ['&&'], ['==', '!='], ['<', '<=', '>', '>='], ['+', '-'], ['*', '/', '%']];
    const apply = {
      '||': (a, b) => +(a || b), '&&': (a, b) => +(a && b), '==': (a, b) => +(a === b), '!=': (a, b) => +(a !== b),
      '<': (a, b) => +(a < b), '<=': (a, b) => +(a <= b), '>': (a, b) => +(a > b), '>=': (a, b) => +(a >= b),
      '+': (a, b) => a + b, '-': (a, b) => a - b, '*': (a, b) => a * b,
      '/': (a, b) => (b ? Math.trunc(a / b) : 0), '%': (a, b) => (b ? a % b : 0),
    };
    function primary() {
      const t = tokens[at++];
      if (t === 'n') return (n) => n;
      if (t === '!') { const e = primary(); return (n) => +!e(n); }
      if (t === '(') { const e = conditional(); take(')'); return e; }
      if (/^\d+$/.test(t || '')) { const v = Number(t); return () => v; }
      throw new SyntaxError('a number, n or "(" expected in the plural formula');
    }
    function binary(level) {
      if (level === BINARY.length) return primary();
      let left = binary(level + 1);
      while (BINARY[level].includes(peek())) {
        const op = apply[tokens[at++]];
        const a = left;
        const b = binary(level + 1);
        left = (n) => op(a(n), b(n));
      }
      return left;
    }
    function conditional() {
      const test = binary(0);
      if (peek() !== '?') return test;
      at++;
      const yes = conditional();
      take(':');
      const no = conditional();
      return (n) => (test(n) ? yes(n) : no(n));
    }
    try {
      const rule = conditional();
      if (at !== tokens.length) throw new SyntaxError('more after the plural formula');
      return rule;
    } catch (e) {
      return (n) => (n === 1 ? 0 : 1);
    }
  }

  // ---- The texts of the language in use.

  let code = 'en';
  let catalog = parseCatalog(new Uint8Array(0));
  let catalogBytes = null;

  const fill = (text, values) => text.replace(/\{(\w+)\}/g, (all, name) =>
    (values && Object.hasOwn(values, name) ? String(values[name]) : all));
  const found = (key) => {
    const forms = catalog.messages.get(key);
    return forms && forms[0] ? forms : null;
  };
  const tr = (text, values) => fill((found(text) || [text])[0], values);
  const trc = (context, text, values) => fill((found(`${context}\x04${text}`) || [text])[0], values);
  function trn(one, many, n, values) {
    const forms = found(one);
    const english = n === 1 ? one : many;
    const text = forms ? forms[Math.min(catalog.plural(n), forms.length - 1)] || english : english;
    return fill(text, { n, ...values });
  }
  // Marks a text for the catalog where it is looked up later.
  const N_ = (text) => text;

  // The forms a text of the game's takes on its screen: the catalog's (all
  // plural forms) and the English, which the game keeps where the set's code
  // page lacks a letter of the translation.
  const gameForms = (text, plural) => [...new Set([...(found(text) || []), text, ...(plural ? [plural] : [])])];

  // The language this tab plays in, from its own choice or the browser's.
  // The languages with a catalog are those the bar's list offers, English first.
  function wanted() {
    const codes = [...document.getElementById('language').options].map((o) => o.value);
    let chosen = null;
    try {
      chosen = sessionStorage.getItem(CHOSEN);
    } catch (e) { /* no storage: the browser's languages */ }
    if (chosen && codes.includes(chosen)) return chosen;
    return pick(navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || 'en'], codes);
  }

  // Loads the wanted language's catalog (English needs none); a catalog that
  // cannot be fetched leaves the page in English.
  async function load() {
    const want = wanted();
    if (want === 'en') return;
    try {
      const response = await fetch(`locale/${want}.mo`);
      if (!response.ok) return;
      const bytes = new Uint8Array(await response.arrayBuffer());
      const parsed = parseCatalog(bytes);
      if (!parsed.messages.size) return;
      catalog = parsed;
      catalogBytes = bytes;
      code = want;
    } catch (e) { /* English */ }
  }

  // This tab's choice, kept for its reloads.
  function choose(language) {
    try {
      sessionStorage.setItem(CHOSEN, language);
    } catch (e) { /* the choice lasts this page only */ }
  }

  // TRANSLATORS: the bar's status line when the program could not be loaded; {message} is the browser's reason.
  const couldNotLoad = (message) => tr('The game could not be loaded: {message}', { message });

  return {
    couldNotLoad, pick, parseCatalog, pluralRule, tr, trc, trn, N_, gameForms, load, choose, wanted,
    code: () => code,
    catalogBytes: () => catalogBytes,
  };
})();

const { tr, trc, trn, N_ } = QuizLanguage;

if (typeof module === 'object' && module.exports) module.exports = QuizLanguage;
