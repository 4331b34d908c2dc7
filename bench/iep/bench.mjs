// Times what the draft screen does over REST: opening a draft (the draft with its student, then
// its 12 sections) and one autosave (an update of one section, answered with its id), each beside
// the same update of a trigger-free table, as the owner signed in. Prints a table.
import { execFileSync } from 'node:child_process';
import { createHmac, randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';

const baseUrl = process.env.VELMORA_TEST_URL;
const dataDir = process.env.VELMORA_TEST_DATA_DIR;
const secret = readFileSync(join(dataDir, 'jwt-secret'), 'utf8').trim();
const key = JSON.parse(readFileSync(new URL('../../config/local.json', import.meta.url), 'utf8')).publishable_key;
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 300);

function sql(statement) {
  const port = readFileSync(join(dataDir, 'db/pgdata/velmora-runtime.conf'), 'utf8').match(/^port = (\d+)/m)[1];
  const psql = process.getuid?.() === 0 ? ['runuser', ['-u', 'postgres', '--', 'psql']] : ['psql', []];
  return execFileSync(psql[0], [...psql[1], '-h', join(dataDir, 'db/socket'), '-p', port, '-U', 'postgres',
    '-d', 'postgres', '-v', 'ON_ERROR_STOP=1', '-qAt', '-c', statement], { encoding: 'utf8' }).trim();
}

const email = `bench.${Date.now()}@bench.example`;
const userId = execFileSync(process.env.VELMORA_TEST_SERVER_BIN, ['create-user', '--data-dir', dataDir, '--email', email,
  '--password', 'correct horse battery 1'], { encoding: 'utf8' }).trim().split('\n').pop();
const orgId = sql(`insert into public.organizations (kind, name) values ('school', 'Bench School') returning id`);
sql(`insert into public.memberships (org_id, user_id, role) values ('${orgId}', '${userId}', 'case_manager')`);
const studentId = sql(`insert into public.students (org_id, first_name, last_name, grade) values ('${orgId}', 'Maya', 'Ruiz', '3') returning id`);
sql(`insert into public.student_team (student_id, user_id, scope) values ('${studentId}', '${userId}', 'full')`);
const draftId = sql(`insert into public.iep_workspaces (org_id, owner_id, kind, title, student_id)
  values ('${orgId}', '${userId}', 'iep', 'Bench draft', '${studentId}') returning id`);
const paragraph = 'Maya reads 42 words correct per minute on grade-level passages and uses a visual schedule. '.repeat(12);
for (let position = 0; position < 12; position += 1) {
  sql(`insert into public.iep_sections (workspace_id, section_type, position, content, notes)
       values ('${draftId}', 'accommodations', ${position}, '${paragraph}', 'notes ${position}')`);
}
const sectionId = sql(`select id from public.iep_sections where workspace_id = '${draftId}' order by position limit 1`);
const plainId = sql(`insert into public.bench_plain_sections (owner_id, content) values ('${userId}', '${paragraph}') returning id`);

function token() {
  const now = Math.floor(Date.now() / 1000);
  const part = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
  const unsigned = `${part({ alg: 'HS256', typ: 'JWT' })}.${part({ sub: userId, role: 'authenticated', aud: 'authenticated',
    iat: now, exp: now + 3600, aal: 'aal1', session_id: randomUUID() })}`;
  return `${unsigned}.${createHmac('sha256', secret).update(unsigned).digest('base64url')}`;
}
const headers = { apikey: key, authorization: `Bearer ${token()}`, 'content-type': 'application/json' };

async function request(path, init = {}) {
  const response = await fetch(`${baseUrl}/rest/v1/${path}`, { ...init, headers: { ...headers, ...(init.headers ?? {}) } });
  const body = await response.text();
  if (!response.ok) throw new Error(`${path}: ${response.status} ${body}`);
  return body;
}

const draftColumns = encodeURIComponent('*,students(first_name,last_name,preferred_name)');
const open = () => Promise.all([
  request(`iep_workspaces?select=${draftColumns}&id=eq.${draftId}`, { headers: { accept: 'application/vnd.pgrst.object+json' } }),
  request(`iep_sections?select=*&workspace_id=eq.${draftId}&order=position.asc`),
]);
let typed = 0;
const save = () => request(`iep_sections?id=eq.${sectionId}&select=id`, {
  method: 'PATCH', headers: { prefer: 'return=representation' }, body: JSON.stringify({ content: `${paragraph} ${typed += 1}` }),
});
const plainSave = () => request(`bench_plain_sections?id=eq.${plainId}&select=id`, {
  method: 'PATCH', headers: { prefer: 'return=representation' }, body: JSON.stringify({ content: `${paragraph} ${typed += 1}` }),
});

async function time(work) {
  for (let i = 0; i < 20; i += 1) await work();  // warm-up
  const samples = [];
  for (let i = 0; i < ROUNDS; i += 1) {
    const started = performance.now();
    await work();
    samples.push(performance.now() - started);
  }
  samples.sort((a, b) => a - b);
  const at = (q) => samples[Math.min(samples.length - 1, Math.floor(samples.length * q))].toFixed(2);
  return `${at(0.5)} | ${at(0.99)}`;
}

console.log(`load average at start: ${loadavg().map((x) => x.toFixed(2)).join(' ')}; ${ROUNDS} rounds each, one client`);
console.log('| request | p50 ms | p99 ms |');
console.log('|---|---:|---:|');
console.log(`| open a draft of 12 sections (draft with student, sections) | ${await time(open)} |`);
console.log(`| autosave one section (update, answered with its id) | ${await time(save)} |`);
console.log(`| same update of a trigger-free table | ${await time(plainSave)} |`);
