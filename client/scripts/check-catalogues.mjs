#!/usr/bin/env node
// Checks every language catalogue against the fixed key list, and every literal text the client
// code hands to the translation functions, so screens cannot drift away from the catalogues.
// Usage: node client/scripts/check-catalogues.mjs [--allow-missing]
// --allow-missing reports catalogues that do not exist yet without failing on them; it serves
// while the translations are still being written.
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  LOCALES,
  checkCatalogue,
  checkKeyList,
  findStrayTexts,
} from './catalogue-checks.mjs';

const clientDir = fileURLToPath(new URL('..', import.meta.url));
const catalogueDir = join(clientDir, 'core', 'catalogues');
const keyListPath = join(clientDir, 'core', 'catalogue-keys.json');
const SKIPPED_DIRS = new Set(['node_modules', 'dist', 'tests', 'test', '__tests__']);

const args = process.argv.slice(2);
const unknownArgs = args.filter((a) => a !== '--allow-missing');
if (unknownArgs.length) {
  console.error(`check-catalogues: unknown argument ${unknownArgs.join(' ')}`);
  process.exit(2);
}
const allowMissing = args.includes('--allow-missing');

function readJson(path) {
  try {
    return { value: JSON.parse(readFileSync(path, 'utf8')) };
  } catch (error) {
    return { error: error.message };
  }
}

function printProblems(title, problems) {
  console.log(`FAIL ${title}`);
  for (const problem of problems) console.log(`  ${problem}`);
}

// The client's own source files: TypeScript outside dependencies, build output and tests.
function* sourceFiles(dir) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    if (entry.isDirectory()) {
      if (!SKIPPED_DIRS.has(entry.name) && !entry.name.startsWith('.')) {
        yield* sourceFiles(join(dir, entry.name));
      }
    } else if (/\.tsx?$/.test(entry.name) && !/\.(test|spec)\.tsx?$/.test(entry.name)) {
      yield join(dir, entry.name);
    }
  }
}

const keyFile = readJson(keyListPath);
if (keyFile.error) {
  console.log(`FAIL key list ${relative(clientDir, keyListPath)}: ${keyFile.error}`);
  process.exit(1);
}
const keyList = keyFile.value;
const keyListProblems = checkKeyList(keyList);
if (keyListProblems.length) {
  printProblems('key list', keyListProblems);
  process.exit(1);
}

let passed = 0;
let failed = 0;
let missing = 0;

const present = existsSync(catalogueDir) ? readdirSync(catalogueDir) : [];
for (const file of present.filter((f) => !LOCALES.includes(f.replace(/\.json$/, '')))) {
  printProblems(file, ['not the catalogue of one of the translated languages']);
  failed += 1;
}

for (const code of LOCALES) {
  const path = join(catalogueDir, `${code}.json`);
  if (!existsSync(path)) {
    if (allowMissing) {
      console.log(`missing ${code} (allowed)`);
      missing += 1;
    } else {
      printProblems(code, [`the catalogue ${relative(clientDir, path)} does not exist`]);
      failed += 1;
    }
    continue;
  }
  const file = readJson(path);
  const problems = file.error ? [file.error] : checkCatalogue(code, file.value, keyList);
  if (problems.length) {
    printProblems(code, problems);
    failed += 1;
  } else {
    console.log(`ok ${code}`);
    passed += 1;
  }
}

const strays = [];
for (const path of sourceFiles(clientDir)) {
  const name = relative(clientDir, path);
  for (const stray of findStrayTexts(name, readFileSync(path, 'utf8'), keyList)) {
    strays.push(`${name}:${stray.line}: ${stray.call}("${stray.text}") ${stray.problem}`);
  }
}
if (strays.length) {
  printProblems('texts in the code', strays);
} else {
  console.log('ok texts in the code');
}

const missingNote = missing ? `, ${missing} missing` : '';
console.log(`catalogues: ${passed} passed, ${failed} failed${missingNote}`);
console.log(`code texts: ${strays.length} not in the catalogues`);
process.exit(failed || strays.length ? 1 : 0);
