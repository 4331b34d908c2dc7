import { isLanguageCode } from './languages';

/** The device's language as one of ours: Chinese by script or region, English when unknown. */
export function deviceLanguage(locales: readonly string[]): string {
  const first = locales[0];
  if (!first) return 'en';
  let language: string;
  let script: string | undefined;
  let region: string | undefined;
  try {
    const locale = new Intl.Locale(first);
    language = locale.language;
    script = locale.script;
    region = locale.region;
  } catch {
    return 'en';
  }
  if (language === 'zh') {
    const traditional = script === 'Hant' || ['TW', 'HK', 'MO'].includes(region ?? '');
    return traditional ? 'zh-Hant' : 'zh';
  }
  return isLanguageCode(language) ? language : 'en';
}

export interface LanguageInputs {
  profileLanguage: string | null | undefined;
  pickedLanguage: string | null | undefined;
  deviceLocales: readonly string[];
}

/** The profile's language wins, then the one picked on this device, then the device's own. */
export function chooseLanguage({ profileLanguage, pickedLanguage, deviceLocales }: LanguageInputs): string {
  if (isLanguageCode(profileLanguage)) return profileLanguage;
  if (isLanguageCode(pickedLanguage)) return pickedLanguage;
  return deviceLanguage(deviceLocales);
}

export function deviceLocales(): readonly string[] {
  const nav = globalThis.navigator;
  if (!nav) return [];
  if (nav.languages?.length) return nav.languages;
  return nav.language ? [nav.language] : [];
}
