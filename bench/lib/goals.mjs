// Records one goal and the figure measured against it for the summary `make bench` prints;
// outside `make bench` it records nothing. `way` is 'at-most' or 'at-least'.
import { appendFileSync } from 'node:fs';

export function benchGoal(benchmark, measure, way, target, figure, unit) {
  const file = process.env.VELMORA_BENCH_GOALS;
  if (!file) return;
  const value = typeof figure === 'number' ? Number(figure.toFixed(2)) : figure;
  appendFileSync(file, [benchmark, measure, way, target, value, unit].join('\t') + '\n');
}
