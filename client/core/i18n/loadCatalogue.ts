import { hasCatalogue, registerCatalogue, type Catalogue } from './translate';

// One JSON file per language, each its own chunk, so a language costs nothing until chosen.
const sources = import.meta.glob<{ default: Catalogue }>('../catalogues/*.json');

/** The catalogues by language code, each loaded on first use. English has none: its texts are the keys. */
export const LOCALES: Record<string, () => Promise<{ default: Catalogue }>> = Object.fromEntries(
  Object.entries(sources).map(([path, load]) => [path.replace(/^.*\/(.+)\.json$/, '$1'), load]),
);

function sourceFor(lang: string) {
  return LOCALES[lang];
}

/**
 * Loads the catalogue of a language once. Resolves true when a catalogue is now available; a
 * language without a catalogue (English, or one not yet translated) shows English.
 */
export async function loadCatalogue(lang: string): Promise<boolean> {
  if (hasCatalogue(lang)) return true;
  const source = sourceFor(lang);
  if (!source) return false;
  try {
    registerCatalogue(lang, (await source()).default);
    return true;
  } catch {
    return false;
  }
}
