export interface Language {
  code: string;
  label: string;
  native: string;
  rtl: boolean;
}

const language = (code: string, label: string, native: string, rtl = false): Language => ({
  code,
  label,
  native,
  rtl,
});

export const LANGUAGES: readonly Language[] = [
  language('en', 'English', 'English'),
  language('es', 'Spanish', 'Español'),
  language('zh', 'Chinese (Simplified)', '简体中文'),
  language('zh-Hant', 'Chinese (Traditional)', '繁體中文'),
  language('vi', 'Vietnamese', 'Tiếng Việt'),
  language('ar', 'Arabic', 'العربية', true),
  language('tl', 'Tagalog', 'Tagalog'),
  language('ko', 'Korean', '한국어'),
  language('ru', 'Russian', 'Русский'),
  language('ht', 'Haitian Creole', 'Kreyòl ayisyen'),
  language('pt', 'Portuguese', 'Português'),
  language('fr', 'French', 'Français'),
  language('so', 'Somali', 'Soomaali'),
  language('hmn', 'Hmong', 'Hmoob'),
  language('uk', 'Ukrainian', 'Українська'),
  language('ps', 'Pashto', 'پښتو', true),
  language('fa', 'Dari / Farsi', 'فارسی', true),
  language('sw', 'Swahili', 'Kiswahili'),
  language('ja', 'Japanese', '日本語'),
  language('hi', 'Hindi', 'हिन्दी'),
];

export const LANGUAGE_CODES: readonly string[] = LANGUAGES.map((l) => l.code);

export const APP_NAME = 'Velmora';

export function isLanguageCode(code: unknown): code is string {
  return typeof code === 'string' && LANGUAGE_CODES.includes(code);
}

export function isRtl(code: string): boolean {
  return LANGUAGES.some((l) => l.code === code && l.rtl);
}

/** The native name of a known language, else the code itself. */
export function languageLabel(code: string): string {
  return LANGUAGES.find((l) => l.code === code)?.native ?? code;
}

/** The name of a language as speakers of `lang` call it, from the platform when it knows it. */
export function languageNameIn(lang: string, code: string): string {
  try {
    const name = new Intl.DisplayNames([lang], { type: 'language' }).of(code);
    if (name && name !== code) return name;
  } catch {
    // An unknown code or a platform without display names: use our own label.
  }
  return languageLabel(code);
}
