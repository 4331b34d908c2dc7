import { render, screen } from '@testing-library/react';
import { describe, expect, test } from 'vitest';
import { chooseLanguage, deviceLanguage } from './chooseLanguage';
import { currentSchoolYear, deviceTimeZone, setFormatLocale, shortTime, studentName, timeRange } from './format';
import { useI18n } from './I18nProvider';
import { LANGUAGE_CODES, LANGUAGES, languageLabel, languageNameIn } from './languages';
import { LOCALES, loadCatalogue } from './loadCatalogue';
import { k, registerCatalogue, translate, translatePlural, trNow } from './translate';

registerCatalogue('fr', {
  Hello: 'Bonjour',
  Empty: '',
  'Hello {name}': 'Bonjour {name}',
  '{count} stars': { one: '{count} étoile', other: '{count} étoiles' },
  '{count} families': { other: '' },
});
registerCatalogue('ja', { '{count} stars': { other: '星{count}個' } });
registerCatalogue('ar', {
  '{count} stars': {
    zero: 'صفر',
    one: 'نجمة',
    two: 'نجمتان',
    few: '{count} نجوم',
    many: '{count} نجمة',
    other: '{count} نجمة',
  },
});

describe('translate', () => {
  test.each([
    ['a translated text', 'fr', 'Hello', undefined, 'Bonjour'],
    ['a text missing from the catalogue', 'fr', 'Goodbye', undefined, 'Goodbye'],
    ['an empty translation', 'fr', 'Empty', undefined, 'Empty'],
    ['a language without a catalogue', 'so', 'Hello', undefined, 'Hello'],
    ['placeholders filled', 'fr', 'Hello {name}', { name: 'Ana' }, 'Bonjour Ana'],
    ['a missing placeholder stays', 'en', 'By {name} on {day}', { name: 'Ana' }, 'By Ana on {day}'],
    ['no values: the text as is', 'en', 'Hi {name}', undefined, 'Hi {name}'],
    ['numbers as text', 'en', '{n}{n}', { n: 0 }, '00'],
  ])('%s', (_case, lang, text, values, expected) => {
    expect(translate(lang, text, values)).toBe(expected);
  });

  test.each([
    ['fr', 0, '0 étoile'],
    ['fr', 1, '1 étoile'],
    ['fr', 2, '2 étoiles'],
    ['ja', 1, '星1個'],
    ['ja', 5, '星5個'],
    ['en', 0, '0 stars'],
    ['en', 1, '1 star'],
    ['en', 2, '2 stars'],
    ['ar', 0, 'صفر'],
    ['ar', 2, 'نجمتان'],
    ['ar', 3, '3 نجوم'],
    ['ar', 11, '11 نجمة'],
  ])('plural %s for %i', (lang, count, expected) => {
    expect(translatePlural(lang, '{count} star', '{count} stars', count)).toBe(expected);
  });

  test('plural fallbacks: empty form, given values, a given count winning', () => {
    expect(translatePlural('fr', '{count} family', '{count} families', 3)).toBe('3 families');
    expect(translatePlural('en', 'Seen by {seen} of {count}', 'Seen by {seen} of {count}', 4, { seen: 2 })).toBe(
      'Seen by 2 of 4',
    );
    expect(translatePlural('en', '{count} star', '{count} stars', 2, { count: 'two' })).toBe('two stars');
  });

  test('catalogues load on demand, and English has none', async () => {
    expect(Object.keys(LOCALES)).not.toContain('en');
    expect(await loadCatalogue('en')).toBe(false);
    expect(await loadCatalogue('es')).toBe(true);
    expect(translate('es', 'Loading')).toBe('Cargando');
  });

  test('each language loads exactly its catalogue file, though the build ships translations without their keys', async () => {
    const files = import.meta.glob<string>('../catalogues/*.json', {
      query: '?raw',
      import: 'default',
      eager: true,
    });
    expect(Object.keys(LOCALES)).toHaveLength(19);
    for (const [code, load] of Object.entries(LOCALES)) {
      const file = JSON.parse(files[`../catalogues/${code}.json`]) as Record<string, unknown>;
      expect((await load()).default, code).toStrictEqual(file);
    }
    // Nineteen modules built on first import: slow on a busy machine.
  }, 30_000);

  test('k marks a key without translating it', () => {
    expect(k('Hello')).toBe('Hello');
    expect(trNow('Hello')).toBe('Hello');
  });
});

describe('choosing the display language', () => {
  test.each([
    [['zh-HK'], 'zh-Hant'],
    [['zh-TW'], 'zh-Hant'],
    [['zh-MO'], 'zh-Hant'],
    [['zh-Hant-US'], 'zh-Hant'],
    [['zh-CN'], 'zh'],
    [['zh'], 'zh'],
    [['de-DE', 'fr-FR'], 'en'],
    [['fr-CA', 'en'], 'fr'],
    [['hmn'], 'hmn'],
    [[], 'en'],
  ])('device %j gives %s', (locales, expected) => {
    expect(deviceLanguage(locales)).toBe(expected);
  });

  test.each([
    ['profile first', 'so', 'es', ['fr'], 'so'],
    ['picked when no profile language', null, 'es', ['fr'], 'es'],
    ['device last', null, null, ['fr-FR'], 'fr'],
    ['an invalid profile language is skipped', 'xx', 'es', ['fr'], 'es'],
    ['an invalid pick is skipped', null, 'de', ['ja-JP'], 'ja'],
  ])('%s', (_case, profileLanguage, pickedLanguage, deviceLocales, expected) => {
    expect(chooseLanguage({ profileLanguage, pickedLanguage, deviceLocales })).toBe(expected);
  });
});

describe('language names', () => {
  test('twenty languages, three right-to-left', () => {
    expect(LANGUAGE_CODES).toHaveLength(20);
    expect(LANGUAGES.filter((l) => l.rtl).map((l) => l.code)).toEqual(['ar', 'ps', 'fa']);
  });

  test('names from the platform, with our own labels as fallback', () => {
    expect(languageNameIn('en', 'fr')).toBe('French');
    expect(languageNameIn('fr', 'es')).toBe('espagnol');
    expect(languageLabel('zh-Hant')).toBe('繁體中文');
    expect(languageLabel('xx')).toBe('xx');
  });

  test('outside the provider the state is English', () => {
    function Probe() {
      const { lang, rtl, tr, trn, languageName } = useI18n();
      return (
        <p>
          {[
            lang,
            String(rtl),
            tr('Hi {n}', { n: 1 }),
            trn('{count} star', '{count} stars', 1),
            languageName('ar'),
          ].join('|')}
        </p>
      );
    }
    render(<Probe />);
    expect(screen.getByText('en|false|Hi 1|1 star|العربية')).toBeTruthy();
  });
});

describe('formatting', () => {
  const now = new Date(2026, 11, 15, 10, 0, 0); // Tuesday 15 December 2026, 10:00 local
  const ago = (seconds: number) => new Date(now.getTime() - seconds * 1000);

  test.each([
    ['no time', null, ''],
    ['30 seconds ahead', new Date(now.getTime() + 30_000), 'now'],
    ['59 seconds ago', ago(59), 'now'],
    ['one minute ago', ago(60), '1m ago'],
    ['59 minutes ago', ago(3599), '59m ago'],
    ['earlier today', new Date(2026, 11, 15, 8, 5), '8:05 AM'],
    ['23 hours ago, on the previous day', ago(23 * 3600), 'Mon'],
    ['five days ago', new Date(2026, 11, 10, 10, 0), 'Thu'],
    ['six days ago', ago(518_400), 'Dec 9'],
  ])('shortTime: %s', (_case, when, expected) => {
    setFormatLocale('en');
    expect(shortTime(when, now).replace(/\u202f/g, ' ')).toBe(expected);
  });

  test('shortTime follows the format locale', () => {
    setFormatLocale('fr');
    expect(shortTime(ago(10), now)).toBe('maintenant');
    setFormatLocale('en');
  });

  test.each([
    [new Date(2026, 5, 30), '2025-2026'],
    [new Date(2026, 6, 1), '2026-2027'],
    [new Date(2027, 0, 15), '2026-2027'],
  ])('currentSchoolYear(%s)', (date, expected) => {
    expect(currentSchoolYear(date)).toBe(expected);
  });

  test('time range, time zone and student names', () => {
    setFormatLocale('en');
    const range = timeRange(new Date(2026, 11, 15, 15, 0), new Date(2026, 11, 15, 15, 20)).replace(/\u202f/g, ' ');
    expect(range).toBe('Tue, Dec 15, 3:00 PM – 3:20 PM');
    expect(deviceTimeZone()).toBeTruthy();
    expect(studentName({ preferred_name: 'Sam', first_name: 'Samuel' })).toBe('Sam');
    expect(studentName({ preferred_name: '', first_name: 'Samuel' })).toBe('Samuel');
  });
});
