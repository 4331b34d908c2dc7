// Reports the bundle's size from a build made with a manifest. The first screen's JavaScript is
// the entry chunk, everything it imports statically, and the lazily loaded chunk of the screen
// shown first (with its own static imports).
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

// The first screen may need several lazy chunks (a frame and its screen): a comma-separated list.
const [outDir, firstScreenList] = process.argv.slice(2);
const firstScreens = firstScreenList.split(',');
const FIRST_SCREEN_GOAL = 150 * 1024;
const WHOLE_GOAL = 500_000;

const brotli = (bytes) =>
  brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;

function filesUnder(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? filesUnder(path) : [path];
  });
}

const files = filesUnder(outDir).filter((path) => !path.includes('/.vite/'));
const sizes = new Map(files.map((path) => {
  const bytes = readFileSync(path);
  return [relative(outDir, path), { raw: bytes.length, br: brotli(bytes) }];
}));

const manifest = JSON.parse(readFileSync(join(outDir, '.vite/manifest.json'), 'utf8'));
const entryKey = Object.keys(manifest).find((key) => manifest[key].isEntry);
const firstScreenKeys = firstScreens.map((screen) => {
  const key = Object.keys(manifest).find((k) => k.endsWith(screen));
  if (!key) throw new Error(`the manifest has no chunk for ${screen}`);
  return key;
});
if (!entryKey) throw new Error('the manifest has no entry chunk');

const loaded = new Set();
(function visit(key) {
  const chunk = manifest[key];
  if (!chunk || loaded.has(chunk.file)) return;
  loaded.add(chunk.file);
  for (const dep of chunk.imports ?? []) visit(dep);
})(entryKey);
const beforeScreen = new Set(loaded);
for (const screenKey of firstScreenKeys) {
  (function visit(key) {
    const chunk = manifest[key];
    if (!chunk || (loaded.has(chunk.file) && key !== screenKey)) return;
    loaded.add(chunk.file);
    for (const dep of chunk.imports ?? []) visit(dep);
  })(screenKey);
}

const sum = (names, field) => [...names].reduce((total, name) => total + (sizes.get(name)?.[field] ?? 0), 0);
const all = [...sizes.keys()];
const js = all.filter((name) => name.endsWith('.js'));
const kb = (n) => (n / 1024).toFixed(1).padStart(8);

console.log('measure                               raw KiB   brotli KiB');
console.log(`whole client (every file)            ${kb(sum(all, 'raw'))}    ${kb(sum(all, 'br'))}`);
console.log(`all JavaScript                       ${kb(sum(js, 'raw'))}    ${kb(sum(js, 'br'))}`);
console.log(`entry chunk and its imports          ${kb(sum(beforeScreen, 'raw'))}    ${kb(sum(beforeScreen, 'br'))}`);
console.log(`first screen JavaScript              ${kb(sum(loaded, 'raw'))}    ${kb(sum(loaded, 'br'))}`);
const firstBr = sum(loaded, 'br');
const wholeBr = sum(all, 'br');
console.log(`first screen goal ${FIRST_SCREEN_GOAL / 1024} KiB brotli: ${firstBr <= FIRST_SCREEN_GOAL ? 'met' : 'MISSED'} (${(firstBr / FIRST_SCREEN_GOAL * 100).toFixed(0)} %)`);
console.log(`whole client goal ${WHOLE_GOAL} bytes brotli: ${wholeBr <= WHOLE_GOAL ? 'met' : 'MISSED'} (${wholeBr} bytes)`);
