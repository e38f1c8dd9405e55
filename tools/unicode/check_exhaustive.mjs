#!/usr/bin/env node
// Checks the library's Unicode answers for every scalar value against the Unicode 13.0.0 data.
//   node tools/unicode/check_exhaustive.mjs DUMP_PROGRAM [--data DIR]
// DUMP_PROGRAM (tests/programs/unicode_dump.cpp) prints each property's ranges and every
// non-identity case mapping; this script computes the same text straight from the npm package
// (installed if absent) and compares line by line.
import { execFileSync } from 'node:child_process';
import path from 'node:path';

import { caseMapping, DEFAULT_CACHE, ensureData, nonPrintable, PROPERTIES, toBitmap,
         UnicodeData } from './data.mjs';

const args = process.argv.slice(2);
const dataAt = args.indexOf('--data');
const cache = dataAt >= 0 ? path.resolve(args[dataAt + 1]) : DEFAULT_CACHE;
const program = args.find((a, i) => !a.startsWith('--') && (dataAt < 0 || i !== dataAt + 1));
if (!program) {
  console.error('usage: check_exhaustive.mjs DUMP_PROGRAM [--data DIR]');
  process.exit(2);
}
const data = new UnicodeData(ensureData(cache));

// Ranges over scalar values only (surrogates count as absent), as the dump prints them.
function line(name, bits) {
  let s = name;
  let start = -1;
  for (let c = 0; c <= 0x110000; c++) {
    const inSet = c < 0x110000 && (c < 0xD800 || c > 0xDFFF) && bits[c] === 1;
    if (inSet && start < 0) start = c;
    if (!inSet && start >= 0) {
      s += ` ${start.toString(16)}-${c.toString(16)}`;
      start = -1;
    }
  }
  return s;
}

const want = [];
for (const name of Object.keys(PROPERTIES).sort())
  want.push(line(name, toBitmap(await data.ranges(PROPERTIES[name]))));
const np = await nonPrintable(data);
want.push(line('printable', np.map((v) => 1 - v)));
for (const [label, which] of [['lower', 'Lowercase'], ['upper', 'Uppercase']])
  for (const [k, v] of await caseMapping(data, which))
    want.push(`${label} ${k.toString(16)}: ${v.map((x) => x.toString(16)).join(' ')}`);

const got = execFileSync(path.resolve(program), { maxBuffer: 1 << 28 }).toString().split('\n');
if (got[got.length - 1] === '') got.pop();
let bad = 0;
for (let i = 0; i < Math.max(got.length, want.length); i++) {
  if (got[i] === want[i]) continue;
  if (bad++ < 10) {
    const cut = (s) => (s === undefined ? '(missing)' : s.length > 300 ? s.slice(0, 300) + '...' : s);
    console.error(`line ${i + 1}:\n  library: ${cut(got[i])}\n  data:    ${cut(want[i])}`);
  }
}
if (bad) {
  console.error(`${bad} lines differ`);
  process.exit(1);
}
console.log(`unicode: ${want.length} lines agree for every scalar value`);
