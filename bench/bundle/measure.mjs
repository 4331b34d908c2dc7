// Reports the bundle's size from a build made with a manifest. The first screen's JavaScript is
// the entry chunk, everything it imports statically, and the lazily loaded chunk of the screen
// shown first (with its own static imports).
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { benchGoal } from '../lib/goals.mjs';
import { brotliByPackage } from './libraries.mjs';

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

// Source maps (written only for the breakdown by package below) are not part of the client.
const files = filesUnder(outDir).filter((path) => !path.includes('/.vite/') && !path.endsWith('.map'));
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
benchGoal('bundle', 'first screen JavaScript, brotli', 'at-most', FIRST_SCREEN_GOAL / 1024, firstBr / 1024, 'KiB');
benchGoal('bundle', 'whole client, brotli', 'at-most', WHOLE_GOAL, wholeBr, 'B');
console.log(`first screen goal ${FIRST_SCREEN_GOAL / 1024} KiB brotli: ${firstBr <= FIRST_SCREEN_GOAL ? 'met' : 'MISSED'} (${(firstBr / FIRST_SCREEN_GOAL * 100).toFixed(0)} %)`);
console.log(`whole client goal ${WHOLE_GOAL} bytes brotli: ${wholeBr <= WHOLE_GOAL ? 'met' : 'MISSED'} (${wholeBr} bytes)`);

// Per feature folder (the first two levels of a screen's source path): the brotli bytes of the
// screens' own chunks, plus shared chunks that only that folder's screens import. A chunk used
// by screens of several folders is counted once, under "shared by several folders", so a feature
// that pulls a heavy library into a common chunk shows there and in the entry line above.
const folderOf = (key) => key.replace(/^(\.\.\/)+/, '').split('/').slice(0, 2).join('/');
const importers = new Map();
for (const [key, chunk] of Object.entries(manifest)) {
  for (const dep of [...(chunk.imports ?? []), ...(chunk.dynamicImports ?? [])]) {
    if (!importers.has(dep)) importers.set(dep, new Set());
    importers.get(dep).add(key);
  }
}
const ownerFolders = new Map();  // chunk key -> set of folders whose screens reach it
function foldersReaching(key, seen = new Set()) {
  if (ownerFolders.has(key)) return ownerFolders.get(key);
  if (seen.has(key)) return new Set();
  seen.add(key);
  const chunk = manifest[key];
  let folders;
  if (chunk?.isDynamicEntry && !key.startsWith('_')) folders = new Set([folderOf(key)]);
  else if (chunk?.isEntry) folders = new Set(['entry']);
  else folders = new Set([...(importers.get(key) ?? [])].flatMap((parent) => [...foldersReaching(parent, seen)]));
  ownerFolders.set(key, folders);
  return folders;
}
const perFolder = new Map();
for (const [key, chunk] of Object.entries(manifest)) {
  if (!chunk.file.endsWith('.js') || beforeScreen.has(chunk.file) || key.includes('catalogues/')) continue;
  const folders = foldersReaching(key);
  const row = folders.size === 1 ? [...folders][0] : 'shared by several folders';
  perFolder.set(row, (perFolder.get(row) ?? 0) + (sizes.get(chunk.file)?.br ?? 0));
}
console.log('\nlazy JavaScript by folder               brotli KiB');
for (const [folder, bytes] of [...perFolder].sort((a, b) => b[1] - a[1])) {
  console.log(`${folder.padEnd(38)} ${kb(bytes)}`);
}

// Where the JavaScript comes from, by package (brotli KiB, each chunk's size shared among its
// sources): what the first screen loads, and the whole client. "chunk glue" is what no source
// claims: the imports and exports between chunks and the loader's lists of chunks to fetch.
const brotliOfFile = (path) => sizes.get(relative(outDir, path))?.br ?? 0;
const firstByPackage = brotliByPackage([...loaded].map((name) => join(outDir, name)), brotliOfFile);
const wholeByPackage = brotliByPackage(js.map((name) => join(outDir, name)), brotliOfFile);
console.log('\nJavaScript by package                 first screen KiB   whole client KiB');
for (const [name, bytes] of [...wholeByPackage].sort((a, b) => b[1] - a[1])) {
  if (bytes < 512) continue;
  console.log(`${name.padEnd(38)} ${kb(firstByPackage.get(name) ?? 0)}           ${kb(bytes)}`);
}
