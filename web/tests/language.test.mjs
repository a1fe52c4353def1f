// The page's language without a browser (web/language.js): which language a
// browser's list picks, the plural formulas of the catalogs read by the page's
// own parser, the built catalogs read whole, and each translation keeping
// its English's {values}; the bar's list offers exactly the languages built.
//
// Environment: as helpers.mjs (only QUIZ_WEB_SITE; no browser).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { site } from './helpers.mjs';

const require = createRequire(import.meta.url);
const here = path.dirname(fileURLToPath(import.meta.url));
const QuizLanguage = require('../language.js');

const catalogs = () => fs.readdirSync(path.join(site, 'locale')).map((name) => name.replace(/\.mo$/, '')).sort();
const catalog = (code) => QuizLanguage.parseCatalog(new Uint8Array(fs.readFileSync(path.join(site, 'locale', `${code}.mo`))));

test('the first language asked for that has a catalog is picked, else English', () => {
  const codes = ['en', 'de', 'pt', 'nb'];
  for (const [asked, picked] of [
    [['pt-BR', 'en'], 'pt'], [['xx', 'de-AT'], 'de'], [['en-GB', 'de'], 'en'], [['NB_no'], 'nb'],
    [['nn', 'fi'], 'en'], [[], 'en'],
  ]) {
    assert.equal(QuizLanguage.pick(asked, codes), picked, `${JSON.stringify(asked)}`);
  }
});

test('plural formulas are evaluated as C does, and a broken one falls back to English', () => {
  const polish = '(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2)';
  const cases = [
    [polish, { 1: 0, 2: 1, 4: 1, 5: 2, 12: 2, 14: 2, 22: 1, 25: 2, 100: 2, 102: 1, 112: 2 }],
    ['(n%10!=1 || n%100==11)', { 1: 0, 11: 1, 21: 0, 2: 1 }],       // Icelandic
    ['(n > 1)', { 0: 0, 1: 0, 2: 1 }],                              // French
    ['(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2', { 1: 0, 3: 1, 5: 2 }],  // Czech
    ['n != 1', { 1: 0, 0: 1, 7: 1 }],
    ['n / 0 + 7 % 0', { 3: 0 }],                                    // no division by zero
    ['n ==', { 1: 0, 2: 1 }], ['alert(1)', { 1: 0, 5: 1 }], ['(n', { 1: 0, 5: 1 }], ['n 1', { 1: 0, 5: 1 }],
  ];
  for (const [formula, forms] of cases) {
    const rule = QuizLanguage.pluralRule(formula);
    for (const [n, form] of Object.entries(forms)) assert.equal(rule(Number(n)), form, `${formula} for ${n}`);
  }
});

test('a catalog that is not one reads as empty', () => {
  const pl = fs.readFileSync(path.join(site, 'locale', 'pl.mo'));
  const cut = new Uint8Array(pl.subarray(0, pl.length - 100));
  const wrongMagic = Uint8Array.from(pl);
  wrongMagic[0] ^= 0xff;
  for (const bytes of [new Uint8Array(0), new Uint8Array(10), cut, wrongMagic]) {
    assert.equal(QuizLanguage.parseCatalog(bytes).messages.size, 0);
  }
});

test('every catalog built reads whole, with its plural forms, and the bar offers each', () => {
  const html = fs.readFileSync(path.join(here, '..', 'index.html'), 'utf8');
  const offered = [...html.matchAll(/<option value="(\w+)"/g)].map((m) => m[1]);
  assert.deepEqual(offered.filter((c) => c !== 'en').sort(), catalogs());
  for (const code of catalogs()) {
    const { messages, plural } = catalog(code);
    assert.ok(messages.size > 100, `${code}: ${messages.size} texts`);
    const forms = messages.get('{n} points left');
    assert.ok(forms && forms.length >= 2, `${code}: "{n} points left" has no plural forms`);
    for (const n of [1, 2, 5, 21, 90]) assert.ok(plural(n) < forms.length, `${code}: form ${plural(n)} for ${n}`);
  }
  const pl = catalog('pl');
  assert.deepEqual([1, 2, 5, 22].map((n) => pl.messages.get('right, {n} points')[pl.plural(n)]),
                   ['dobrze, {n} punkt', 'dobrze, {n} punkty', 'dobrze, {n} punktów', 'dobrze, {n} punkty']);
});

test("each page's translation keeps its English's values in braces", () => {
  const names = (text) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort().join(' ');
  const wrong = [];
  for (const code of catalogs()) {
    for (const [key, forms] of catalog(code).messages) {
      const english = key.split('\x04').pop();
      if (!english.includes('{')) continue;
      for (const form of forms) {
        if (names(form) !== names(english)) wrong.push(`${code}: "${form}" for "${english}"`);
      }
    }
  }
  assert.deepEqual(wrong, []);
});
