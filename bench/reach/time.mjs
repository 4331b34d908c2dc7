// Times the reach calls through REST as the signed-in coordinator and case manager, and the CSV
// of the busiest student's year. Prints a Markdown table.
import { benchGoal } from '../lib/goals.mjs';

const [base, key, coordEmail, cmEmail, password, busiest, orgId, csvModule] = process.argv.slice(2);
const runs = Number(process.env.BENCH_RUNS ?? 30);

async function token(email) {
  const response = await fetch(`${base}/auth/v1/token?grant_type=password`, {
    method: 'POST',
    headers: { apikey: key, 'content-type': 'application/json' },
    body: JSON.stringify({ email, password }),
  });
  return (await response.json()).access_token;
}

async function rpc(jwt, name, args) {
  const response = await fetch(`${base}/rest/v1/rpc/${name}`, {
    method: 'POST',
    headers: { apikey: key, authorization: `Bearer ${jwt}`, 'content-type': 'application/json' },
    body: JSON.stringify(args),
  });
  if (!response.ok) throw new Error(`${name}: ${response.status} ${await response.text()}`);
  return response.json();
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
}

async function measure(label, call) {
  let rows = 0;
  await call(); // warm the pool and the plan cache
  const times = [];
  for (let i = 0; i < runs; i += 1) {
    const start = performance.now();
    rows = (await call()).length;
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  console.log(`| ${label} | ${rows} | ${percentile(times, 0.5).toFixed(1)} | ${percentile(times, 0.95).toFixed(1)} |`);
  if (label.includes('coordinator')) benchGoal('reach', 'family_reach for the coordinator of 1,000 students, median', 'at-most', 250, percentile(times, 0.5), 'ms');
  return call;
}

const coord = await token(coordEmail);
const cm = await token(cmEmail);
console.log('| call | rows | median ms | p95 ms |');
console.log('|---|---:|---:|---:|');
await measure('family_reach, coordinator (1,000 students)', () => rpc(coord, 'family_reach', { p_org: orgId }));
await measure('family_reach, case manager (30 students)', () => rpc(cm, 'family_reach', { p_org: orgId }));
await measure('contact_log, busiest student', () => rpc(coord, 'contact_log', { p_student: busiest }));

const { contactLogCsv } = await import(csvModule);
const entries = await rpc(coord, 'contact_log', { p_student: busiest });
const times = [];
let bytes = 0;
for (let i = 0; i < runs; i += 1) {
  const start = performance.now();
  bytes = contactLogCsv(entries).length;
  times.push(performance.now() - start);
}
times.sort((a, b) => a - b);
console.log(`| CSV of the busiest student's log (${bytes} characters) | ${entries.length} | ${percentile(times, 0.5).toFixed(2)} | ${percentile(times, 0.95).toFixed(2)} |`);
