// Drives the marketplace benchmark (see run): fixture, statement capture, h2load beside pgbench, and
// the large upload. Prints markdown tables.
import { execFileSync } from 'node:child_process';
import { createHmac, randomUUID } from 'node:crypto';
import { chmodSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { benchGoal } from '../lib/goals.mjs';

const here = new URL('.', import.meta.url).pathname;
const baseUrl = process.env.VELMORA_TEST_URL;
const dataDir = process.env.VELMORA_TEST_DATA_DIR;
const serverBin = process.env.VELMORA_TEST_SERVER_BIN;
const seconds = process.env.BENCH_SECONDS ?? '6';
const key = JSON.parse(readFileSync(new URL('../../config/local.json', import.meta.url), 'utf8')).publishable_key;
const secret = readFileSync(join(dataDir, 'jwt-secret'), 'utf8').trim();
const socketDir = join(dataDir, 'db/socket');
const dbPort = readFileSync(join(dataDir, 'db/pgdata/velmora-runtime.conf'), 'utf8').match(/^port = (\d+)/m)[1];
const asPostgres = process.getuid?.() === 0 ? ['runuser', ['-u', 'postgres', '--']] : null;
const work = mkdtempSync(join(tmpdir(), 'velmora-market-bench-'));
chmodSync(work, 0o777);
process.on('exit', () => rmSync(work, { recursive: true, force: true }));

function run(command, args, options = {}) {
  const [file, prefix] = asPostgres && options.asPostgres ? [asPostgres[0], [...asPostgres[1], command]] : [command, []];
  return execFileSync(file, [...prefix, ...args], { encoding: 'utf8', maxBuffer: 1 << 26, ...options }).trim();
}
const psql = (args) => run('psql', ['-h', socketDir, '-p', dbPort, '-U', 'postgres', '-d', 'postgres', '-v', 'ON_ERROR_STOP=1', '-qAt', ...args], { asPostgres: true });
const sql = (statement) => psql(['-c', statement]);
const user = (name) => run(serverBin, ['create-user', '--data-dir', dataDir, '--email', `${name}.${Date.now()}@bench.example`, '--password', 'correct horse battery 1'], { stdio: ['ignore', 'pipe', 'ignore'] }).split('\n').pop();

function token(sub) {
  const now = Math.floor(Date.now() / 1000);
  const part = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
  const unsigned = `${part({ alg: 'HS256', typ: 'JWT' })}.${part({ sub, role: 'authenticated', aud: 'authenticated', iat: now, exp: now + 7200, aal: 'aal1', session_id: randomUUID() })}`;
  return `${unsigned}.${createHmac('sha256', secret).update(unsigned).digest('base64url')}`;
}

// The fixture: 10 sellers with 10,000 listings, and a teacher who browses.
const sellers = Array.from({ length: 10 }, (_, i) => user(`seller${i}`));
writeFileSync(join(work, 'fixture.sql'), readFileSync(join(here, 'fixture.sql')));
psql(['-v', `seller_ids=${sellers.join(',')}`, '-f', join(work, 'fixture.sql')]);
const reader = user('reader');
const orgId = sql(`insert into public.organizations (kind, name) values ('school', 'Bench School') returning id`);
sql(`insert into public.memberships (org_id, user_id, role) values ('${orgId}', '${reader}', 'case_manager')`);
const readerToken = token(reader);

const select = encodeURIComponent('*,seller_accounts(display_name)');
const browse = `/rest/v1/listings?select=${select}&status=eq.published`;
const requests = {
  newest: `${browse}&order=published_at.desc&limit=60`,
  search: `${browse}&search=wfts.schedule&order=published_at.desc&limit=60`,
  popular: `${browse}&order=sales_count.desc,published_at.desc&limit=60`,
  'top rated': `${browse}&order=rating_avg.desc.nullslast,rating_count.desc,published_at.desc&limit=60`,
};
const headers = { apikey: key, authorization: `Bearer ${readerToken}` };

// The statements the server sends for each request, with their parameters written in, as pgbench
// scripts: the database logs every statement while each request is made once.
const logFile = join(dataDir, 'db/postgres.log');
sql(`alter system set log_min_duration_statement = 0`);
sql(`select pg_reload_conf()`);
await new Promise((resolve) => setTimeout(resolve, 500));
const scripts = {};
const literal = (value) => (value === 'NULL' ? 'NULL' : value);
for (const [name, path] of Object.entries(requests)) {
  const start = statSync(logFile).size;
  const answer = await fetch(`${baseUrl}${path}`, { headers });
  const rows = await answer.json();
  if (!answer.ok || rows.length === 0) throw new Error(`${name}: ${answer.status} ${JSON.stringify(rows).slice(0, 200)}`);
  await new Promise((resolve) => setTimeout(resolve, 300));
  const chunk = readFileSync(logFile).subarray(start).toString('utf8');
  const statements = [];
  const lines = chunk.split('\n');
  for (let i = 0; i < lines.length; i += 1) {
    const found = lines[i].match(/execute [^:]*: (.*)$/);
    if (!found) continue;
    let text = found[1];
    const detail = lines[i + 1]?.match(/DETAIL: {2}Parameters: (.*)$/i);
    if (detail) {
      const values = [...detail[1].matchAll(/\$(\d+) = (NULL|'(?:[^']|'')*')/g)];
      for (const [, number, value] of values.sort((a, b) => Number(b[1]) - Number(a[1]))) {
        text = text.replaceAll(`$${number}`, literal(value));
      }
    }
    statements.push(text);
  }
  if (statements.length < 3) throw new Error(`${name}: the log held ${statements.length} statements`);
  scripts[name] = join(work, `${name.replace(' ', '-')}.sql`);
  writeFileSync(scripts[name], `${statements.map((s) => s.replace(/;?\s*$/, ';')).join('\n')}\n`);
}
sql(`alter system reset log_min_duration_statement`);
sql(`select pg_reload_conf()`);

// h2load logs every request's time, so the percentiles are exact (wrk's latency figures disagree
// with its own request rate on this machine; see bench/rest/run).
function httpLoad(path, clients) {
  const log = join(work, 'requests.log');
  rmSync(log, { force: true });
  const out = run('h2load', ['--h1', '-t', String(clients < 2 ? 1 : 2), '-c', String(clients), '-D', String(seconds),
    '--warm-up-time=1', '-H', `apikey: ${key}`, '-H', `Authorization: Bearer ${readerToken}`, `--log-file=${log}`,
    `${baseUrl}${path}`]);
  if (!/ 0 failed, 0 errored/.test(out) || !/ 0 3xx, 0 4xx, 0 5xx/.test(out)) throw new Error(`h2load saw failed answers:\n${out}`);
  const times = readFileSync(log, 'utf8').trim().split('\n').map((line) => Number(line.split('\t')[2])).sort((a, b) => a - b);
  const at = (share) => (times[Math.floor(times.length * share)] / 1000).toFixed(2);
  return { rate: Math.round(times.length / Number(seconds)), p50: at(0.5), p99: at(0.99) };
}
function pgbench(script, clients) {
  const out = run('pgbench', ['-n', '-M', 'extended', '-c', String(clients), '-j', String(clients < 2 ? 1 : 2), '-T', seconds, '-r',
    '-h', socketDir, '-p', dbPort, '-U', 'authenticator', '-f', script, 'postgres'], { cwd: work, asPostgres: true });
  const tps = out.match(/tps = ([\d.]+)/);
  const latency = out.match(/latency average = ([\d.]+) ms/);
  if (!tps || !latency) throw new Error(`pgbench did not finish as expected:\n${out}`);
  return { rate: Math.round(Number(tps[1])), latency: Number(latency[1]).toFixed(2) };
}

console.log(`load average at start: ${loadavg().map((x) => x.toFixed(2)).join(' ')}; ${seconds} s per run`);
console.log('| request | clients | server req/s | p50 ms | p99 ms | pgbench tps | pgbench mean ms | ratio |');
console.log('|---|---:|---:|---:|---:|---:|---:|---:|');
for (const [name, path] of Object.entries(requests)) {
  for (const clients of [1, 32]) {
    const http = httpLoad(path, clients);
    const db = pgbench(scripts[name], clients);
    console.log(`| ${name} | ${clients} | ${http.rate} | ${http.p50} | ${http.p99} | ${db.rate} | ${db.latency} | ${(http.rate / db.rate).toFixed(2)} |`);
    if (clients === 1) {
      benchGoal('marketplace', `browse, ${name}, one client, p50`, 'at-most', 10, Number(http.p50), 'ms');
      benchGoal('marketplace', `browse, ${name}, one client, p99`, 'at-most', 50, Number(http.p99), 'ms');
    } else {
      benchGoal('marketplace', `browse, ${name}, 32 clients, ratio of pgbench`, 'at-least', 0.8, http.rate / db.rate, '×');
    }
  }
}

// One 100 MiB file, uploaded by its seller into the listing's folder.
const seller = sellers[0];
const listing = sql(`select id from public.listings where seller_id = '${seller}' limit 1`);
const peak = () => Number(readFileSync(`/proc/${process.env.THROWAWAY_SERVER_PID}/status`, 'utf8').match(/VmHWM:\s+(\d+)/)[1]) / 1024;
const before = peak();
const file = join(work, 'big.pdf');
const body = Buffer.alloc(100 * 1024 * 1024, 32);
body.write('%PDF-1.7\n');
writeFileSync(file, body);
const started = performance.now();
const answer = run('curl', ['-s', '-w', '\n%{http_code}', '-X', 'POST', '-H', `apikey: ${key}`, '-H', `authorization: Bearer ${token(seller)}`,
  '-H', 'content-type: application/pdf', '--data-binary', `@${file}`,
  `${baseUrl}/storage/v1/object/marketplace-files/${seller}/${listing}/${Date.now()}-big.pdf`]);
const took = performance.now() - started;
if (!answer.endsWith('200')) throw new Error(`upload: ${answer}`);
console.log(`\n100 MiB upload: ${(took / 1000).toFixed(2)} s (${(100 / (took / 1000)).toFixed(0)} MiB/s); server peak memory ${before.toFixed(0)} MiB before, ${peak().toFixed(0)} MiB after`);
