// Times the administration calls through REST as the signed-in district administrator, beside a
// single-row GET of the same run; then invite-staff with 200 addresses, and the heavy user's
// export and account deletion with the server's resident memory. Prints Markdown tables.
import { readFileSync } from 'node:fs';
import { benchGoal } from '../lib/goals.mjs';

const [base, key, bossEmail, heavyEmail, password, orgId, serverPid] = process.argv.slice(2);
const runs = Number(process.env.BENCH_RUNS ?? 200);

async function session(email) {
  const response = await fetch(`${base}/auth/v1/token?grant_type=password`, {
    method: 'POST',
    headers: { apikey: key, 'content-type': 'application/json' },
    body: JSON.stringify({ email, password }),
  });
  return (await response.json()).access_token;
}

async function call(jwt, path, init = {}) {
  const response = await fetch(`${base}${path}`, {
    ...init,
    headers: { apikey: key, authorization: `Bearer ${jwt}`, 'content-type': 'application/json', ...(init.headers ?? {}) },
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`${path}: ${response.status} ${text}`);
  return JSON.parse(text);
}
const rpc = (jwt, name, args) => call(jwt, `/rest/v1/rpc/${name}`, { method: 'POST', body: JSON.stringify(args) });

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
const memory = () => {
  const status = readFileSync(`/proc/${serverPid}/status`, 'utf8');
  const field = (name) => Number(status.match(new RegExp(`^${name}:\\s+(\\d+)`, 'm'))[1]) / 1024;
  return { rss: field('VmRSS'), peak: field('VmHWM') };
};

const boss = await session(bossEmail);
const calls = {
  'single-row GET (organizations by id)': () => call(boss, `/rest/v1/organizations?select=id,name&id=eq.${orgId}`),
  admin_overview: () => rpc(boss, 'admin_overview', { p_org: orgId }),
  list_org_staff: () => rpc(boss, 'list_org_staff', { p_org: orgId }),
};
const times = Object.fromEntries(Object.keys(calls).map((name) => [name, []]));
const rows = {};
for (const call of Object.values(calls)) await call(); // warm the pool and the plan cache
// Interleaved, so that the machine's load falls on every call alike.
for (let i = 0; i < runs; i += 1) {
  for (const [name, call] of Object.entries(calls)) {
    const start = performance.now();
    rows[name] = (await call()).length;
    times[name].push(performance.now() - start);
  }
}
console.log('| call | rows | p50 ms | p99 ms |');
console.log('|---|---:|---:|---:|');
for (const [name, list] of Object.entries(times)) {
  list.sort((a, b) => a - b);
  console.log(`| ${name} | ${rows[name]} | ${percentile(list, 0.5).toFixed(1)} | ${percentile(list, 0.99).toFixed(1)} |`);
}
benchGoal('admin', 'admin_overview, p99', 'at-most', 50, percentile(times.admin_overview, 0.99), 'ms');
benchGoal('admin', 'list_org_staff, p99', 'at-most', 100, percentile(times.list_org_staff, 0.99), 'ms');

console.log('\n| step | ms | result | server RSS MiB after | peak RSS MiB so far |');
console.log('|---|---:|---|---:|---:|');
const step = async (label, work, describe) => {
  const start = performance.now();
  const result = await work();
  const elapsed = performance.now() - start;
  const { rss, peak } = memory();
  console.log(`| ${label} | ${elapsed.toFixed(0)} | ${describe(result)} | ${rss.toFixed(1)} | ${peak.toFixed(1)} |`);
};
const { rss, peak } = memory();
console.log(`| (before) | | | ${rss.toFixed(1)} | ${peak.toFixed(1)} |`);
const emails = Array.from({ length: 200 }, (_, i) => `newhire${i}@bench.example`);
await step('invite-staff, 200 addresses', () => call(boss, '/functions/v1/invite-staff', {
  method: 'POST', body: JSON.stringify({ orgId, emails, role: 'para', schoolId: null }),
}).catch((error) => ({ error: error.message })), (answer) => answer.results
  ? `${answer.results.filter((r) => r.status === 'invited').length} invited, ${answer.results.filter((r) => r.emailed).length} mailed`
  : answer.error.slice(0, 80));
const heavy = await session(heavyEmail);
await step('export_my_data, heavy user', () => rpc(heavy, 'export_my_data', {}),
  (data) => `${(JSON.stringify(data).length / 1024).toFixed(0)} KiB`);
await step('delete-account, heavy user', () => call(heavy, '/functions/v1/delete-account', {
  method: 'POST', body: JSON.stringify({ confirm: 'DELETE' }),
}), (answer) => JSON.stringify(answer));
