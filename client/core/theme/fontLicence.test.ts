import { readFileSync } from 'node:fs';
import { expect, test } from 'vitest';

const read = (path: string) => readFileSync(new URL(path, import.meta.url), 'utf8');

// The interface font's licence asks that its text travel with the font, so the bundle serves the
// text of the font package it was built from (as /fonts/OFL-LICENSE.txt) and the packages name it.
test('the bundle carries the interface font’s own licence text, which the packages name', () => {
  const shipped = read('../../assets/public/fonts/OFL-LICENSE.txt');
  expect(shipped).toBe(read('../../node_modules/@fontsource-variable/roboto-flex/LICENSE'));
  const copyright = read('../../../packaging/copyright');
  expect(copyright).toMatch(/^License: OFL-1\.1\n SIL OPEN FONT LICENSE Version 1\.1/m);
  expect(copyright).toContain(`Copyright: ${shipped.split('\n')[0].replace(/^Copyright /, '')}`);
});
