// Attributes a build's JavaScript to the packages it came from, through the source maps a build
// with `--sourcemap hidden` writes beside each chunk (hidden: the chunks themselves are unchanged).
// Each chunk's brotli size is shared among its sources in proportion to their minified bytes.
import { existsSync, readFileSync } from 'node:fs';

const BASE64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const DIGIT = new Map([...BASE64].map((char, i) => [char, i]));

/** The generated column where each mapping segment starts and the source it maps to, per line. */
function segmentsByLine(mappings) {
  let source = 0;
  return mappings.split(';').map((line) => {
    let column = 0;
    return line
      .split(',')
      .filter(Boolean)
      .map((segment) => {
        const fields = [];
        let value = 0;
        let shift = 0;
        for (const char of segment) {
          const digit = DIGIT.get(char);
          value += (digit & 31) << shift;
          if (digit & 32) shift += 5;
          else {
            fields.push(value & 1 ? -(value >>> 1) : value >>> 1);
            value = 0;
            shift = 0;
          }
        }
        column += fields[0];
        if (fields.length > 1) source += fields[1];
        return { column, source: fields.length > 1 ? source : -1 };
      });
  });
}

/** The package a source path belongs to; outside node_modules, the language catalogues or our code. */
export function packageOf(sourcePath) {
  const match = sourcePath.match(/node_modules\/((?:@[^/]+\/)?[^/]+)/);
  if (match) return match[1];
  return /core\/catalogues\/|catalogue-keys/.test(sourcePath) ? 'language catalogues' : "Velmora's own code";
}

/** Minified bytes per package of one chunk; bytes no source claims are "chunk glue". */
export function bytesByPackage(chunkPath) {
  const mapPath = `${chunkPath}.map`;
  const code = readFileSync(chunkPath, 'utf8');
  const tally = new Map();
  const add = (name, bytes) => tally.set(name, (tally.get(name) ?? 0) + bytes);
  if (!existsSync(mapPath)) {
    add('chunk glue', code.length);
    return tally;
  }
  const map = JSON.parse(readFileSync(mapPath, 'utf8'));
  const lines = code.split('\n');
  segmentsByLine(map.mappings).forEach((segments, lineIndex) => {
    const line = lines[lineIndex] ?? '';
    const first = segments[0]?.column ?? line.length;
    if (first > 0) add('chunk glue', first);
    segments.forEach((segment, i) => {
      const end = i + 1 < segments.length ? segments[i + 1].column : line.length;
      add(segment.source < 0 ? 'chunk glue' : packageOf(map.sources[segment.source]), end - segment.column);
    });
  });
  return tally;
}

/** Brotli bytes per package over the given chunks, each chunk's size shared in proportion. */
export function brotliByPackage(chunkPaths, brotliOf) {
  const totals = new Map();
  for (const path of chunkPaths) {
    const tally = bytesByPackage(path);
    const raw = [...tally.values()].reduce((sum, bytes) => sum + bytes, 0) || 1;
    const br = brotliOf(path);
    for (const [name, bytes] of tally) totals.set(name, (totals.get(name) ?? 0) + (br * bytes) / raw);
  }
  return totals;
}
