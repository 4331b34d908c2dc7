import { describe, expect, it } from 'vitest';
// @ts-expect-error: the check is a plain Node module without type declarations.
import { checkCatalogue, checkKeyList, findStrayTexts } from './catalogue-checks.mjs';

const keyList = {
  keys: ['Back', 'Don’t include student names or details.', 'Welcome to {app}', '{count} stars'],
  plural: ['{count} stars'],
  districtEmailHint: 'Back',
};

const goodFrench = {
  Back: 'Retour',
  'Don’t include student names or details.': 'N’indiquez ni nom ni détail d’élève.',
  'Welcome to {app}': 'Bienvenue sur {app}',
  '{count} stars': { one: '{count} étoile', other: '{count} étoiles' },
};

describe('checkCatalogue', () => {
  it('accepts a complete catalogue with the language’s plural categories', () => {
    expect(checkCatalogue('fr', goodFrench, keyList)).toEqual([]);
    const russianStars = { one: '{count} звезда', few: '{count} звезды', many: '{count} звёзд', other: '{count} звезды' };
    expect(checkCatalogue('ru', { ...goodFrench, '{count} stars': russianStars }, keyList)).toEqual([]);
  });

  const cases: [string, string, Record<string, unknown>, string][] = [
    ['a missing key', 'fr', { ...goodFrench, Back: undefined }, 'missing key "Back"'],
    ['an extra key', 'fr', { ...goodFrench, Hello: 'Bonjour' }, 'extra key "Hello"'],
    ['an empty value', 'fr', { ...goodFrench, Back: ' ' }, '"Back": the translation is empty'],
    ['a value that is not a text', 'fr', { ...goodFrench, Back: 3 }, '"Back": the translation must be a text'],
    [
      'a renamed placeholder',
      'fr',
      { ...goodFrench, 'Welcome to {app}': 'Bienvenue sur {appli}' },
      '"Welcome to {app}": placeholders {appli} differ from the key\'s {app}',
    ],
    [
      'a dropped placeholder',
      'fr',
      { ...goodFrench, 'Welcome to {app}': 'Bienvenue' },
      '"Welcome to {app}": placeholders none differ from the key\'s {app}',
    ],
    [
      'a plural text given as a plain text',
      'fr',
      { ...goodFrench, '{count} stars': '{count} étoiles' },
      '"{count} stars": a plural text needs a map of plural categories',
    ],
    [
      'a plural map missing a category of the language',
      'ru',
      goodFrench,
      '"{count} stars": plural categories must be one, few, many, other (missing few, many)',
    ],
    [
      'a plural map with a category the language does not have',
      'zh-Hant',
      { ...goodFrench, '{count} stars': { one: '{count} 顆星', other: '{count} 顆星' } },
      '"{count} stars": plural categories must be other (unexpected one)',
    ],
    [
      'an empty plural form',
      'fr',
      { ...goodFrench, '{count} stars': { one: '', other: '{count} étoiles' } },
      '"{count} stars" [one]: the translation is empty',
    ],
    [
      'a plural form without the count',
      'fr',
      { ...goodFrench, '{count} stars': { one: 'une étoile', other: '{count} étoiles' } },
      '"{count} stars" [one]: placeholders none differ from the key\'s {count}',
    ],
  ];

  it.each(cases)('reports %s', (_label, code, catalogue, problem) => {
    const cleaned = Object.fromEntries(Object.entries(catalogue).filter(([, v]) => v !== undefined));
    expect(checkCatalogue(code, cleaned, keyList)).toEqual([problem]);
  });

  it('rejects a catalogue that is not an object', () => {
    expect(checkCatalogue('fr', ['Retour'], keyList)).toEqual(['the catalogue must be a JSON object']);
  });
});

describe('checkKeyList', () => {
  it('reports duplicate keys and plural keys outside the list', () => {
    const broken = { keys: ['Back', 'Back'], plural: ['{count} stars'], districtEmailHint: 'Back' };
    expect(checkKeyList(broken)).toEqual([
      'key listed twice: "Back"',
      'key missing from the key list: "{count} stars"',
    ]);
  });
});

describe('findStrayTexts', () => {
  // Comments, JSX text with a plain apostrophe and escapes must not confuse the scan.
  const source = `
    import { tr, trn, k } from '../i18n';
    // tr('Only mentioned in a comment')
    const LABELS = { back: k('Back'), next: k('Next') };
    export function Screen({ n, urgent, i18n }) {
      const str = (s) => s;
      return (
        <div title={tr('Don\\u2019t include student names or details.')}>
          Don't worry, {str('Not translated at all')}
          {tr('Welcome to {app}', { app: 'Velmora' })}
          {i18n.tr("Welcome to Velmora")}
          {tr(urgent ? 'Back' : 'Go back')}
          {tr(\`Back\`)} {tr(\`Back \${n}\`)}
          {trn('{count} star', '{count} stars', n)}
          {trn('One back', 'Back', n)}
          {tr('{count} stars')}
        </div>
      );
    }
  `;

  it('flags only literal texts that are not keys of the right kind', () => {
    const found = findStrayTexts('Screen.tsx', source, keyList).map(
      ({ line, call, text, problem }: { line: number; call: string; text: string; problem: string }) =>
        `${line} ${call}(${text}) ${problem}`,
    );
    expect(found).toEqual([
      '4 k(Next) is not a catalogue key',
      '11 tr(Welcome to Velmora) is not a catalogue key',
      '12 tr(Go back) is not a catalogue key',
      '15 trn(Back) is not a plural key; its catalogue entry has no plural forms',
      '16 tr({count} stars) is a plural key; use trn',
    ]);
  });
});
