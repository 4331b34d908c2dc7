// Times the community feed through the REST API and the same SQL through pgbench, then the name
// check on a long post. Prints two Markdown tables.
import { execFileSync } from 'node:child_process';
import { createHmac } from 'node:crypto';
import { readFileSync, writeFileSync, readdirSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { benchGoal } from '../lib/goals.mjs';

const baseUrl = process.env.VELMORA_TEST_URL;
const dataDir = process.env.VELMORA_TEST_DATA_DIR;
const work = process.env.BENCH_WORK;
const requests = Number(process.env.BENCH_REQUESTS ?? 300);
const secret = readFileSync(join(dataDir, 'jwt-secret'), 'utf8').trim();
const key = JSON.parse(readFileSync(new URL('../../config/local.json', import.meta.url), 'utf8')).publishable_key;
const socket = join(dataDir, 'db/socket');
const port = readFileSync(join(dataDir, 'db/pgdata/velmora-runtime.conf'), 'utf8').match(/^port = (\d+)/m)[1];
const READERS = { educator: '10000000-0000-4000-8000-000000000001', family: '10000000-0000-4000-8000-000000000002' };
const COORDINATOR = '10000000-0000-4000-8000-000000000003';
const NEWCOMER = '10000000-0000-4000-8000-000000000004';

function token(sub) {
  const now = Math.floor(Date.now() / 1000);
  const part = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
  const unsigned = `${part({ alg: 'HS256', typ: 'JWT' })}.${part({ sub, role: 'authenticated', aud: 'authenticated', iat: now, exp: now + 3600 })}`;
  return `${unsigned}.${createHmac('sha256', secret).update(unsigned).digest('base64url')}`;
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];
const summary = (times) => {
  const sorted = [...times].sort((a, b) => a - b);
  return { p50: percentile(sorted, 50), p99: percentile(sorted, 99) };
};

async function viaRest(reader, search) {
  const filter = search ? `&or=(title.ilike.%25${search}%25,body.ilike.%25${search}%25)` : '';
  const url = `${baseUrl}/rest/v1/community_posts?select=*,community_comments(count)&status=eq.published${filter}&order=created_at.desc&limit=50`;
  const headers = { apikey: key, authorization: `Bearer ${token(reader)}` };
  const times = [];
  for (let i = 0; i < requests + 20; i += 1) {
    const started = performance.now();
    const response = await fetch(url, { headers });
    const rows = await response.json();
    if (response.status !== 200 || rows.length === 0) throw new Error(`feed: ${response.status}`);
    if (i >= 20) times.push(performance.now() - started);
  }
  return summary(times);
}

/** Runs one transaction script with pgbench; answers p50/p99 in ms from its per-transaction log. */
function viaPgbench(name, script) {
  const file = join(work, `${name}.sql`);
  writeFileSync(file, script);
  const prefix = join(work, `log-${name}`);
  execFileSync('pgbench', ['-h', socket, '-p', port, '-U', 'postgres', '-n', '-M', 'extended', '-t', String(requests), '-f', file,
    '--log', `--log-prefix=${prefix}`, 'postgres'], { stdio: 'ignore' });
  const log = readdirSync(work).filter((f) => f.startsWith(`log-${name}`)).map((f) => readFileSync(join(work, f), 'utf8')).join('');
  return summary(log.trim().split('\n').map((line) => Number(line.split(' ')[2]) / 1000));
}

const asReader = (reader, statement) => `begin;
set local role authenticated;
select set_config('request.jwt.claims', '{"sub":"${reader}","role":"authenticated"}', true);
${statement};
commit;
`;
const feedSql = (search) => `select p.*, (select count(*) from public.community_comments c where c.post_id = p.id) replies
  from public.community_posts p where p.status = 'published'
  ${search ? `and (p.title ilike '%${search}%' or p.body ilike '%${search}%')` : ''}
  order by p.created_at desc limit 50`;

console.log(`load average at start: ${loadavg().map((x) => x.toFixed(2)).join(' ')}`);
console.log('| feed, first page | REST p50 ms | REST p99 ms | SQL p50 ms | SQL p99 ms |');
console.log('|---|---:|---:|---:|---:|');
for (const [label, reader, search] of [
  ['educator', READERS.educator, null],
  ['family member', READERS.family, null],
  ['educator searching "timers"', READERS.educator, 'timers'],
]) {
  const rest = await viaRest(reader, search);
  const sql = viaPgbench(label.replace(/\W+/g, '-'), asReader(reader, feedSql(search)));
  console.log(`| ${label} | ${rest.p50.toFixed(2)} | ${rest.p99.toFixed(2)} | ${sql.p50.toFixed(2)} | ${sql.p99.toFixed(2)} |`);
  benchGoal('community', `feed, first page, ${label}, p99`, 'at-most', search ? 100 : 50, rest.p99, 'ms');
}

const longText = Array.from({ length: 1000 }, (_, i) => `routine${i % 10} `).join('').slice(0, 10000);
const check = (writer) => `select app_private.names_a_student('${writer}', '${longText}');\n`;
const coordinator = viaPgbench('names-coordinator', check(COORDINATOR));
const newcomer = viaPgbench('names-newcomer', check(NEWCOMER));
console.log('');
console.log('| name check, 10,000 characters | p50 ms | p99 ms |');
console.log('|---|---:|---:|');
console.log(`| coordinator of 1,000 students | ${coordinator.p50.toFixed(2)} | ${coordinator.p99.toFixed(2)} |`);
console.log(`| writer with no students | ${newcomer.p50.toFixed(2)} | ${newcomer.p99.toFixed(2)} |`);
console.log(`| added at p50 | ${(coordinator.p50 - newcomer.p50).toFixed(2)} | |`);
benchGoal('community', 'name check of 10,000 characters, added at p50', 'at-most', 20, coordinator.p50 - newcomer.p50, 'ms');
console.log(`load average at end: ${loadavg().map((x) => x.toFixed(2)).join(' ')}`);
