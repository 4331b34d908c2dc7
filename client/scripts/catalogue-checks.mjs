// The rules every language catalogue and every translated text in the client code must follow.
// The functions here only look at data handed to them, so the command-line check and its tests
// share them without touching the file system.
import ts from 'typescript';

/** The nineteen translated languages; English has no catalogue because its texts are the keys. */
export const LOCALES = [
  'ar', 'es', 'fa', 'fr', 'hi', 'hmn', 'ht', 'ja', 'ko', 'ps',
  'pt', 'ru', 'so', 'sw', 'tl', 'uk', 'vi', 'zh', 'zh-Hant',
];

const ALL_CATEGORIES = ['zero', 'one', 'two', 'few', 'many', 'other'];
const SLAVIC_CATEGORIES = ['one', 'few', 'many', 'other'];
const OTHER_ONLY = ['other'];
const ONE_OTHER = ['one', 'other'];

/** The plural categories a catalogue's plural maps must carry, exactly. */
export function pluralCategories(code) {
  if (code === 'ar') return ALL_CATEGORIES;
  if (code === 'ru' || code === 'uk') return SLAVIC_CATEGORIES;
  if (['hmn', 'ja', 'ko', 'vi', 'zh', 'zh-Hant'].includes(code)) return OTHER_ONLY;
  return ONE_OTHER;
}

/** The placeholder names of a text, as the translation function fills them, sorted and unique. */
export function placeholders(text) {
  const names = new Set();
  for (const match of text.matchAll(/\{([A-Za-z0-9_]+)\}/g)) names.add(match[1]);
  return [...names].sort();
}

const sameList = (a, b) => a.length === b.length && a.every((item, i) => item === b[i]);
const listText = (items) => (items.length ? items.map((n) => `{${n}}`).join(' ') : 'none');

/**
 * Checks the fixed key list itself: keys must be unique, and the plural keys and the district
 * e-mail hint must be among them. Returns the problems found.
 */
export function checkKeyList(keyList) {
  const problems = [];
  const seen = new Set();
  for (const key of keyList.keys) {
    if (seen.has(key)) problems.push(`key listed twice: "${key}"`);
    seen.add(key);
  }
  for (const key of [...keyList.plural, keyList.districtEmailHint]) {
    if (!seen.has(key)) problems.push(`key missing from the key list: "${key}"`);
  }
  return problems;
}

function checkPluralValue(key, value, categories) {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    return [`"${key}": a plural text needs a map of plural categories`];
  }
  const problems = [];
  const given = Object.keys(value);
  const missing = categories.filter((c) => !given.includes(c));
  const extra = given.filter((c) => !categories.includes(c));
  if (missing.length || extra.length) {
    const parts = [];
    if (missing.length) parts.push(`missing ${missing.join(', ')}`);
    if (extra.length) parts.push(`unexpected ${extra.join(', ')}`);
    problems.push(`"${key}": plural categories must be ${categories.join(', ')} (${parts.join('; ')})`);
  }
  for (const category of given.filter((c) => categories.includes(c))) {
    problems.push(...checkText(`"${key}" [${category}]`, key, value[category]));
  }
  return problems;
}

// `label` names the entry in messages: the quoted key, and for a plural form its category.
function checkText(label, key, value) {
  if (typeof value !== 'string') return [`${label}: the translation must be a text`];
  if (value.trim() === '') return [`${label}: the translation is empty`];
  const expected = placeholders(key);
  const found = placeholders(value);
  if (!sameList(expected, found)) {
    return [`${label}: placeholders ${listText(found)} differ from the key's ${listText(expected)}`];
  }
  return [];
}

/** Checks one language's catalogue against the key list; returns the problems found. */
export function checkCatalogue(code, catalogue, keyList) {
  if (catalogue === null || typeof catalogue !== 'object' || Array.isArray(catalogue)) {
    return ['the catalogue must be a JSON object'];
  }
  const problems = [];
  const expected = new Set(keyList.keys);
  const plural = new Set(keyList.plural);
  const categories = pluralCategories(code);
  for (const key of keyList.keys) {
    if (!Object.hasOwn(catalogue, key)) problems.push(`missing key "${key}"`);
  }
  for (const [key, value] of Object.entries(catalogue)) {
    if (!expected.has(key)) {
      problems.push(`extra key "${key}"`);
    } else if (plural.has(key)) {
      problems.push(...checkPluralValue(key, value, categories));
    } else {
      problems.push(...checkText(`"${key}"`, key, value));
    }
  }
  return problems;
}

const SINGLE_KEY_FUNCTIONS = new Set(['tr', 'trNow', 'k']);
const PLURAL_KEY_FUNCTIONS = new Set(['trn', 'trnNow']);

function calleeName(call) {
  const callee = call.expression;
  if (ts.isIdentifier(callee)) return callee.text;
  if (ts.isPropertyAccessExpression(callee)) return callee.name.text;
  return undefined;
}

// The literal texts an argument can evaluate to: a literal itself, or both branches of a
// condition made of literals. Anything computed is left to the code's own tests.
function literalTexts(node) {
  if (!node) return [];
  if (ts.isParenthesizedExpression(node)) return literalTexts(node.expression);
  if (ts.isStringLiteral(node) || ts.isNoSubstitutionTemplateLiteral(node)) return [node];
  if (ts.isConditionalExpression(node)) {
    return [...literalTexts(node.whenTrue), ...literalTexts(node.whenFalse)];
  }
  return [];
}

/**
 * Finds the literal texts a source file passes to the translation functions that are not keys
 * of the right kind. `tr`, `trNow` and `k` take an ordinary key first; `trn` and `trnNow` take
 * the singular first and the plural key second. Returns { line, call, text, problem } entries.
 */
export function findStrayTexts(fileName, sourceText, keyList) {
  const keys = new Set(keyList.keys);
  const plural = new Set(keyList.plural);
  const kind = fileName.endsWith('x') ? ts.ScriptKind.TSX : ts.ScriptKind.TS;
  const source = ts.createSourceFile(fileName, sourceText, ts.ScriptTarget.Latest, true, kind);
  const found = [];
  const report = (call, literal, problem) => {
    const { line } = source.getLineAndCharacterOfPosition(literal.getStart(source));
    found.push({ line: line + 1, call: calleeName(call), text: literal.text, problem });
  };
  const visit = (node) => {
    if (ts.isCallExpression(node)) {
      const name = calleeName(node);
      if (SINGLE_KEY_FUNCTIONS.has(name)) {
        for (const literal of literalTexts(node.arguments[0])) {
          if (plural.has(literal.text)) report(node, literal, 'is a plural key; use trn');
          else if (!keys.has(literal.text)) report(node, literal, 'is not a catalogue key');
        }
      } else if (PLURAL_KEY_FUNCTIONS.has(name) && literalTexts(node.arguments[0]).length) {
        for (const literal of literalTexts(node.arguments[1])) {
          if (keys.has(literal.text) && !plural.has(literal.text)) {
            report(node, literal, 'is not a plural key; its catalogue entry has no plural forms');
          } else if (!plural.has(literal.text)) {
            report(node, literal, 'is not a catalogue key');
          }
        }
      }
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return found;
}
