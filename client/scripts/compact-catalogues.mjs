// Build step for the language catalogues. Each catalogue file maps every English text to its
// translation, so nineteen chunks would each repeat all the English texts. Instead each language's
// chunk holds only its translations, in the order of the fixed key list, and one shared module
// (loaded with whichever language is chosen first) holds the keys and turns such a list back into
// the same catalogue object. The catalogue files themselves stay as they are.
import { readFileSync } from 'node:fs';
import { basename, dirname } from 'node:path';

const KEYS_ID = 'virtual:catalogue-keys';
const RESOLVED_KEYS_ID = '\0' + KEYS_ID;
// A list slot for a key the catalogue does not hold; no translation is a number.
const ABSENT = 0;

/** Catalogue chunks carry only translations; `keyListPath` is the fixed key list's JSON file. */
export function compactCatalogues(keyListPath) {
  const catalogueDir = dirname(keyListPath) + '/catalogues';
  const keyList = () => JSON.parse(readFileSync(keyListPath, 'utf8')).keys;
  const isCatalogue = (id) => dirname(id) === catalogueDir && id.endsWith('.json');
  return {
    name: 'velmora-compact-catalogues',
    enforce: 'pre',
    // In the build, and in the unit tests so they load what the build ships. The development
    // server serves the catalogue files as they are: it leaves a JSON module's imports as
    // written, so a browser could not follow this one's import of the keys.
    apply: (_config, env) => env.command === 'build' || env.mode === 'test',
    resolveId(source) {
      return source === KEYS_ID ? RESOLVED_KEYS_ID : null;
    },
    load(id) {
      if (id === RESOLVED_KEYS_ID) {
        this.addWatchFile(keyListPath);
        return [
          `const keys = ${JSON.stringify(keyList())};`,
          'export function expandCatalogue(values, others) {',
          '  const catalogue = { ...others };',
          `  values.forEach((value, i) => { if (value !== ${ABSENT}) catalogue[keys[i]] = value; });`,
          '  return catalogue;',
          '}',
        ].join('\n');
      }
      if (!isCatalogue(id)) return null;
      this.addWatchFile(id);
      const catalogue = JSON.parse(readFileSync(id, 'utf8'));
      const keys = keyList();
      const values = keys.map((key) => (Object.hasOwn(catalogue, key) ? catalogue[key] : ABSENT));
      // Texts outside the key list (the catalogue check reports them) still reach the page as before.
      const known = new Set(keys);
      const others = Object.fromEntries(Object.entries(catalogue).filter(([key]) => !known.has(key)));
      return {
        code:
          `import { expandCatalogue } from '${KEYS_ID}';\n` +
          `// ${basename(id)}\n` +
          `export default expandCatalogue(${JSON.stringify(values)}, ${JSON.stringify(others)});\n`,
        moduleType: 'js',
      };
    },
  };
}
