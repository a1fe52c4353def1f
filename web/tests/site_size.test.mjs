// What a visitor may download: every file of the built site gzipped at level
// 9, as web/tools/cold_start.mjs counts it, stays within the page's budget.
// A build that lost its size settings (link-time optimisation, -Oz, the small
// allocator) or a large new library goes over it.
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
  const sizes = fs.readdirSync(site).map((name) =>
    [name, zlib.gzipSync(fs.readFileSync(path.join(site, name)), { level: 9 }).length]);
  const total = sizes.reduce((sum, [, bytes]) => sum + bytes, 0);
  const listing = sizes.map(([name, bytes]) => `${name}: ${bytes}`).join('\n');
  assert.ok(sizes.some(([name]) => name === 'quizwheel.wasm'), `no binary in ${site}: build it with web/build`);
  assert.ok(total <= BUDGET, `the site is ${total} bytes gzipped, over ${BUDGET}:\n${listing}`);
  t.diagnostic(`the site: ${total} bytes gzipped (budget ${BUDGET})`);
});
