// Prints the goals the benchmarks recorded (bench/lib/goals.*) as one table: goal, figure, the
// figure as a ratio of the goal, and whether it is met. Usage: node summary.mjs <goals file>
import { readFileSync } from 'node:fs';

const rows = readFileSync(process.argv[2], 'utf8').split('\n').filter(Boolean).map((line) => line.split('\t'));
console.log('| benchmark | measure | goal | figure | ratio | met |');
console.log('|---|---|---:|---:|---:|---|');
for (const [benchmark, measure, way, target, figure, unit] of rows) {
  const goal = Number(target);
  const value = Number(figure);
  const known = Number.isFinite(value) && figure !== '';
  const ratio = known && goal !== 0 ? (value / goal).toFixed(2) : '-';
  const met = !known ? 'not measured' : (way === 'at-most' ? value <= goal : value >= goal) ? 'met' : 'missed';
  const sign = way === 'at-most' ? '≤' : '≥';
  console.log(`| ${benchmark} | ${measure} | ${sign} ${target} ${unit} | ${known ? figure : '-'} ${unit} | ${ratio} | ${met} |`);
}
