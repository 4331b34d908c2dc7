// The same 400-character update, English to Spanish, through `on-content` with `translate`:
// each request names a new post (a translation is made once per post and language), so each one
// runs the translator, reads the post as the caller and stores the result.
import { createHmac, randomUUID } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { benchGoal } from '../lib/goals.mjs';

const baseUrl = process.env.VELMORA_TEST_URL;
const dataDir = process.env.VELMORA_TEST_DATA_DIR;
const requests = Number(process.env.VELMORA_BENCH_REQUESTS ?? 40);
const secret = readFileSync(join(dataDir, 'jwt-secret'), 'utf8').trim();
const key = JSON.parse(readFileSync(new URL('../../config/local.json', import.meta.url), 'utf8')).publishable_key;

function sql(statement) {
  const port = readFileSync(`${dataDir}/db/pgdata/velmora-runtime.conf`, 'utf8').match(/^port = (\d+)/m)[1];
  const args = ['-h', `${dataDir}/db/socket`, '-p', port, '-U', 'postgres', '-d', 'postgres', '-v', 'ON_ERROR_STOP=1', '-qAt', '-c', statement];
  const asRoot = process.getuid?.() === 0;
  return execFileSync(asRoot ? 'runuser' : 'psql', asRoot ? ['-u', 'postgres', '--', 'psql', ...args] : args, { encoding: 'utf8' }).trim();
}

function token(sub) {
  const now = Math.floor(Date.now() / 1000);
  const part = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
  const unsigned = `${part({ alg: 'HS256', typ: 'JWT' })}.${part({ sub, role: 'authenticated', aud: 'authenticated', aal: 'aal1', iat: now, exp: now + 3600 })}`;
  return `${unsigned}.${createHmac('sha256', secret).update(unsigned).digest('base64url')}`;
}

const body = (n) => ('Good morning, families! This week our class read a story about a lighthouse keeper and then built small boats '
  + 'from paper and clay. On Friday we will visit the science museum, so please send a packed lunch and a water bottle. '
  + 'Children who need medicine during the day should bring it in a labelled bag. Thank you for reading with your child '
  + `every evening, it really shows. Remember the book fair next week ${n}.`).padEnd(400, '.').slice(0, 400);

const tag = randomUUID().slice(0, 8);
const author = sql(`insert into auth.users (email) values ('bench.${tag}@bench.example') returning id`);
const posts = sql(`
  with org as (insert into public.organizations (kind, name) values ('school', 'Bench School') returning id),
       cls as (insert into public.classes (org_id, name, school_year) select id, 'Room 1', '2026-2027' from org returning id, org_id),
       member as (insert into public.memberships (org_id, user_id, role) select org.id, '${author}', 'case_manager' from org),
       lang as (update public.profiles set preferred_language = 'es' where id = '${author}')
  insert into public.posts (org_id, class_id, author_id, kind, audience, body)
  select cls.org_id, cls.id, '${author}', 'update', 'class', b from cls, unnest($$${'{'}${Array.from({ length: requests + 3 }, (_, i) => JSON.stringify(body(i))).join(',')}${'}'}$$::text[]) b
  returning id`).split('\n');

const headers = { apikey: key, authorization: `Bearer ${token(author)}`, 'content-type': 'application/json' };
async function translate(postId) {
  const started = performance.now();
  const response = await fetch(`${baseUrl}/functions/v1/on-content`, { method: 'POST', headers, body: JSON.stringify({ postId, translate: true }) });
  const reply = await response.json();
  return { ms: performance.now() - started, ok: response.status === 200 && typeof reply.translations?.es === 'string' };
}

// The server loads its pipelines in the background at start; the first requests wait for that.
for (const postId of posts.slice(0, 3)) await translate(postId);
const times = [];
let failed = 0;
for (const postId of posts.slice(3)) {
  const { ms, ok } = await translate(postId);
  if (ok) times.push(ms);
  else failed += 1;
}
times.sort((a, b) => a - b);
const at = (p) => times[Math.min(times.length - 1, Math.round(p * (times.length - 1)))] ?? 0;
console.log('| way | clients | texts | failed | p50 ms | p95 ms |\n|---|---:|---:|---:|---:|---:|');
console.log(`| on-content, translate (new post each) | 1 | ${times.length} | ${failed} | ${at(0.5).toFixed(0)} | ${at(0.95).toFixed(0)} |`);
benchGoal('translate', 'on-content, a 400-character post into Spanish, p50', 'at-most', 100, times.length ? at(0.5) : NaN, 'ms');
