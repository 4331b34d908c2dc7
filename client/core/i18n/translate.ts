/** A catalogue entry: a translation, or plural forms keyed by plural category. */
export type CatalogueEntry = string | Partial<Record<Intl.LDMLPluralRule, string>>;
export type Catalogue = Record<string, CatalogueEntry>;
export type Values = Record<string, string | number>;

const loaded = new Map<string, Catalogue>();

/** Makes a catalogue available to the translation functions. */
export function registerCatalogue(lang: string, catalogue: Catalogue): void {
  loaded.set(lang, catalogue);
}

export function hasCatalogue(lang: string): boolean {
  return loaded.has(lang);
}

/** Marks a constant text as a catalogue key; it is translated later, where it is shown. */
export function k<T extends string>(text: T): T {
  return text;
}

/** Replaces each {name} whose value is given; placeholders without a value stay as written. */
export function fillPlaceholders(text: string, values?: Values): string {
  if (!values) return text;
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : whole,
  );
}

export function translate(lang: string, text: string, values?: Values): string {
  const entry = loaded.get(lang)?.[text];
  const chosen = typeof entry === 'string' && entry !== '' ? entry : text;
  return fillPlaceholders(chosen, values);
}

function pluralCategory(lang: string, count: number): Intl.LDMLPluralRule {
  try {
    return new Intl.PluralRules(lang).select(count);
  } catch {
    return count === 1 ? 'one' : 'other';
  }
}

export function translatePlural(
  lang: string,
  singular: string,
  plural: string,
  count: number,
  values?: Values,
): string {
  const allValues: Values = { count, ...values };
  const entry = loaded.get(lang)?.[plural];
  if (entry && typeof entry === 'object') {
    const form = entry[pluralCategory(lang, count)] ?? entry.other;
    if (form) return fillPlaceholders(form, allValues);
  }
  return fillPlaceholders(count === 1 ? singular : plural, allValues);
}

let currentLanguage = 'en';

/** Remembers the display language for code that runs outside a screen (trNow, trnNow). */
export function setCurrentLanguage(lang: string): void {
  currentLanguage = lang;
}

export function currentLanguageNow(): string {
  return currentLanguage;
}

export function trNow(text: string, values?: Values): string {
  return translate(currentLanguage, text, values);
}

export function trnNow(singular: string, plural: string, count: number, values?: Values): string {
  return translatePlural(currentLanguage, singular, plural, count, values);
}
