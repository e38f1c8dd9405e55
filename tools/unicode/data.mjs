// Access to the Unicode 13.0.0 data of the npm package @unicode/unicode-13.0.0, installed into a
// cache directory outside the source tree on first use. Shared by the table generator and the
// exhaustive check, so both read the same data the same way.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, renameSync, rmSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const PACKAGE = '@unicode/unicode-13.0.0';
// Pinned: the package layout (ranges.mjs, code-points.mjs) is what this reader expects.
export const PACKAGE_VERSION = '2.0.7';

export const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const DEFAULT_CACHE = process.env.TAVO_UNICODE_DATA || path.join(REPO, 'build', 'unicode-data');

// Installs the package under `cache` unless it is there; returns the package directory.
export function ensureData(cache = DEFAULT_CACHE) {
  const dir = path.join(cache, 'node_modules', ...PACKAGE.split('/'));
  if (existsSync(path.join(dir, 'package.json'))) return dir;
  // Install beside the cache and move it in place, so concurrent runs never see half a package.
  const tmp = `${cache}.tmp-${process.pid}`;
  rmSync(tmp, { recursive: true, force: true });
  mkdirSync(tmp, { recursive: true });
  execFileSync('npm', ['install', '--no-audit', '--no-fund', '--no-save', '--prefix', tmp,
                       `${PACKAGE}@${PACKAGE_VERSION}`], { stdio: ['ignore', 'ignore', 'inherit'] });
  mkdirSync(cache, { recursive: true });
  const from = path.join(tmp, 'node_modules');
  const to = path.join(cache, 'node_modules');
  try {
    if (!existsSync(path.join(dir, 'package.json'))) {
      rmSync(to, { recursive: true, force: true });
      renameSync(from, to);
    }
  } finally {
    rmSync(tmp, { recursive: true, force: true });
  }
  return dir;
}

export class UnicodeData {
  constructor(dir) {
    this.dir = dir;
  }
  async load(rel, file) {
    return (await import(pathToFileURL(path.join(this.dir, rel, file)).href)).default;
  }
  // Half-open [begin, end) ranges of a property, ascending and disjoint.
  async ranges(rel) {
    return (await this.load(rel, 'ranges.mjs')).map((r) => [r.begin, r.end]);
  }
  // Map from code point to code point (simple mappings) or to an array (special casing).
  async codePoints(rel) {
    return this.load(rel, 'code-points.mjs');
  }
}

// Membership test over the whole code space, from ranges.
export function toBitmap(ranges) {
  const bits = new Uint8Array(0x110000);
  for (const [b, e] of ranges) bits.fill(1, b, e);
  return bits;
}

// Full case mappings without conditions: the simple mapping, replaced by the unconditional
// special-casing entry where there is one; identities are dropped. Map code point -> array.
export async function caseMapping(data, which /* 'Lowercase' | 'Uppercase' */) {
  const simple = await data.codePoints(`Simple_Case_Mapping/${which}`);
  const special = await data.codePoints(`Special_Casing/${which}`);
  const out = new Map();
  for (const [k, v] of simple) if (v !== k) out.set(k, [v]);
  for (const [k, v] of special) {
    const seq = Array.isArray(v) ? v : [v];
    if (seq.length === 1 && seq[0] === k) out.delete(k);
    else out.set(k, seq);
  }
  return new Map([...out].sort((a, b) => a[0] - b[0]));
}

// Not printable: separators, controls, format, surrogates, private use and unassigned code
// points, except the space character.
export async function nonPrintable(data) {
  const bits = new Uint8Array(0x110000);
  for (const gc of ['Space_Separator', 'Line_Separator', 'Paragraph_Separator', 'Control', 'Format',
                    'Surrogate', 'Private_Use', 'Unassigned']) {
    for (const [b, e] of await data.ranges(`General_Category/${gc}`)) bits.fill(1, b, e);
  }
  bits[0x20] = 0;
  return bits;
}

// The properties of the lookups, by lookup name.
export const PROPERTIES = {
  alphabetic: 'Binary_Property/Alphabetic',
  case_ignorable: 'Binary_Property/Case_Ignorable',
  cased: 'Binary_Property/Cased',
  cc: 'General_Category/Control',
  grapheme_extend: 'Binary_Property/Grapheme_Extend',
  lowercase: 'Binary_Property/Lowercase',
  n: 'General_Category/Number',
  uppercase: 'Binary_Property/Uppercase',
  white_space: 'Binary_Property/White_Space',
};

// `node tools/unicode/data.mjs --install [DIR]`: install the package (a test fixture does this
// once before the tests that read it).
if (process.argv[1] === fileURLToPath(import.meta.url) && process.argv[2] === '--install') {
  console.log(ensureData(process.argv[3] ? path.resolve(process.argv[3]) : DEFAULT_CACHE));
}
