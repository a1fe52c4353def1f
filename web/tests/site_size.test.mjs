// What a visitor may download: every file of the built site gzipped at level
// 9, as web/tools/cold_start.mjs counts it, and the largest of the catalogs
// in locale/ (a page loads its own language's alone), stays within the page's
// budget. A build that lost its size settings (link-time optimisation, -Oz,
// the small allocator) or a large new library goes over it.
//
// Environment: as helpers.mjs (only QUIZ_WEB_SITE; no browser).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { site } from './helpers.mjs';

const BUDGET = 352969;

test('the site stays within its size budget, gzipped', (t) => {
  const gzipped = (file) => zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length;
  const files = fs.readdirSync(site, { withFileTypes: true }).filter((f) => f.isFile()).map((f) => f.name);
  const sizes = files.map((name) => [name, gzipped(path.join(site, name))]);
  const locale = path.join(site, 'locale');
  const catalogs = fs.readdirSync(locale).map((name) => [`locale/${name}`, gzipped(path.join(locale, name))]);
  assert.ok(catalogs.length > 0, `no catalogs in ${locale}`);
  sizes.push(catalogs.reduce((a, b) => (b[1] > a[1] ? b : a)));
  const total = sizes.reduce((sum, [, bytes]) => sum + bytes, 0);
  const listing = sizes.map(([name, bytes]) => `${name}: ${bytes}`).join('\n');
  assert.ok(sizes.some(([name]) => name === 'quizwheel.wasm'), `no binary in ${site}: build it with web/build`);
  assert.ok(total <= BUDGET, `the site is ${total} bytes gzipped, over ${BUDGET}:\n${listing}`);
  t.diagnostic(`the site: ${total} bytes gzipped (budget ${BUDGET})`);
});
