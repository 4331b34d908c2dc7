// The writing assistant through the real client library, against a server of this file's own
// whose model is a recording fake on this machine: nothing identifying reaches the model, answers
// come back with the removed text restored, failures refuse clearly, and limits hold.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { after, before, describe, test } from 'node:test';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { baseUrl, publishableKey, serverBin } from './helpers.mjs';
import { ownServer } from './own-server.mjs';

const PASSWORD = 'correct horse battery 1';
const KEY = 'sk-test-never-logged-7f3a';
const CALLS_PER_WINDOW = 5;

// The fake model: it records every request and answers as `mode` says.
const received = [];
let mode = 'echo';
const fake = createServer((request, response) => {
  let body = '';
  request.on('data', (chunk) => (body += chunk));
  request.on('end', () => {
    received.push({ headers: request.headers, body });
    if (mode === 'hang') return;
    if (mode === '500') return void response.writeHead(500).end('{"error":"boom"}');
    if (mode === 'garbage') return void response.writeHead(200, { 'Content-Type': 'application/json' }).end('<html>');
    const material = JSON.parse(JSON.parse(body).messages[1].content);
    const text = `Suggestion. ${material.current_text} | ${material.notes}`;
    setTimeout(
      () => response.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify({ choices: [{ message: { role: 'assistant', content: text } }] })),
      mode === 'slow' ? 300 : 0,
    );
  });
});
await new Promise((resolve) => fake.listen(0, '127.0.0.1', resolve));
after(() => fake.closeAllConnections?.() ?? fake.close());

const server = await ownServer({
  name: 'ai-assist',
  env: {
    VELMORA_AI_BASE_URL: `http://127.0.0.1:${fake.address().port}/v1`,
    VELMORA_AI_MODEL: 'fake-model',
    VELMORA_AI_API_KEY: KEY,
    VELMORA_AI_TIMEOUT_SECONDS: '2',
    VELMORA_AI_CALLS_PER_WINDOW: String(CALLS_PER_WINDOW),
    VELMORA_AI_MAX_CONCURRENT: '3',
    VELMORA_AI_MAX_INPUT_CHARS: '2000',
  },
});

function sql(statement) {
  const port = readFileSync(`${server.dataDir}/db/pgdata/velmora-runtime.conf`, 'utf8').match(/^port = (\d+)/m)[1];
  const asPostgres = process.getuid?.() === 0 ? ['runuser', ['-u', 'postgres', '--', 'psql']] : ['psql', []];
  return execFileSync(asPostgres[0], [...asPostgres[1], '-h', `${server.dataDir}/db/socket`, '-p', port, '-U', 'postgres', '-d', 'postgres', '-v', 'ON_ERROR_STOP=1', '-qAt', '-c', statement], { encoding: 'utf8' }).trim();
}

const clientOptions = { auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false }, realtime: { transport: WebSocket } };

async function person(name, url = server.url, dataDir = server.dataDir) {
  const email = `${name}.${Date.now()}.${Math.random().toString(36).slice(2, 7)}@oak.example`;
  const id = execFileSync(serverBin, ['create-user', '--data-dir', dataDir, '--email', email, '--password', PASSWORD, '--data', JSON.stringify({ full_name: `${name[0].toUpperCase()}${name.slice(1)} Quillfeather` })], { encoding: 'utf8' }).trim().split('\n').pop();
  const client = createClient(url, publishableKey, clientOptions);
  assert.equal((await client.auth.signInWithPassword({ email, password: PASSWORD })).error, null);
  return { id, email, client };
}

const ask = (who, body) => who.client.functions.invoke('ai-assist', { body });
async function answer(who, body) {
  const { data, error } = await ask(who, body);
  if (error) return { status: error.context?.status, body: await error.context?.json?.() };
  return { status: 200, body: data };
}

let org;
let owner;
let draftId;
const roster = { first: 'Xiomara', last: 'Breckenridge', preferred: 'Xio' };

before(async () => {
  await server.start();
  owner = await person('owner');
  const guardian = await person('guardian');
  org = sql(`insert into public.organizations (kind, name) values ('school', 'Oak') returning id`).split('\n')[0];
  sql(`insert into public.memberships (org_id, user_id, role) values ('${org}', '${owner.id}', 'case_manager'), ('${org}', '${guardian.id}', 'guardian')`);
  const student = sql(`insert into public.students (org_id, first_name, last_name, preferred_name, grade) values ('${org}', '${roster.first}', '${roster.last}', '${roster.preferred}', 'Grade 4') returning id`).split('\n')[0];
  sql(`insert into public.student_team (student_id, user_id, scope) values ('${student}', '${owner.id}', 'full'); insert into public.student_guardians (student_id, user_id) values ('${student}', '${guardian.id}');
       insert into public.students (org_id, first_name, last_name) values ('${org}', 'Thaddeus', 'Vanterpool')`);
  const { data, error } = await owner.client
    .from('iep_workspaces')
    .insert({ org_id: org, owner_id: owner.id, kind: 'iep', title: 'Annual IEP', student_id: student })
    .select('id')
    .single();
  assert.equal(error, null);
  draftId = data.id;
});

const request = (change = {}) => ({ workspaceId: draftId, sectionType: 'plaafp', task: 'draft', notes: '', currentText: '', ...change });

describe('ai-assist', () => {
  test('over all four tasks no name, address, phone or birth date reaches the model, and echoes come back restored', async () => {
    const notes =
      'Xio (Xiomara Breckenridge, DOB 03/14/2016) reads 42 wcpm; BRECKENRIDGE’s mom Guardian Quillfeather (guardian.q@home.example, 555-867-5309) ' +
      'and Owner Quillfeather met. Thaddeus is a classmate. In Grade 4. Use [STUDENT]. Born on March 14, 2016.';
    const secret = ['Xio', 'Xiomara', 'Breckenridge', 'BRECKENRIDGE', 'Quillfeather', 'guardian.q@home.example', '867-5309', '03/14/2016', 'March 14, 2016', 'Thaddeus', 'Grade 4'];
    for (const [sectionType, task, extra] of [
      ['plaafp', 'draft', {}],
      ['annual_goal', 'improve', {}],
      ['progress_report', 'progress_narrative', {}],
      ['parent_summary', 'parent_summary', { targetLanguage: 'es' }],
    ]) {
      received.length = 0;
      const reply = await answer(owner, request({ sectionType, task, notes, currentText: 'Xiomara will read. 80% accuracy in 4 of 5 trials', ...extra }));
      assert.equal(reply.status, 200, task);
      assert.equal(reply.body.ok, true, JSON.stringify(reply.body));
      assert.equal(reply.body.text, `Suggestion. Xiomara will read. 80% accuracy in 4 of 5 trials | ${notes}`);
      assert.equal(received.length, 1);
      const sent = received[0].body;
      for (const word of secret) assert.ok(!sent.toLowerCase().includes(word.toLowerCase()), `${task}: "${word}" reached the model`);
      for (const kept of ['42 wcpm', '80% accuracy in 4 of 5 trials', '[STUDENT]']) assert.ok(sent.includes(kept), `${task} keeps ${kept}`);
      assert.equal(received[0].headers.authorization, `Bearer ${KEY}`);
      if (task === 'parent_summary') assert.match(sent, /Spanish/);
    }
    const log = sql(`select string_agg(metadata->>'task' || ':' || (metadata->>'outcome'), ',' order by created_at) from public.audit_log where action = 'assist' and org_id = '${org}'`);
    assert.equal(log, 'draft:ok,improve:ok,progress_narrative:ok,parent_summary:ok');
    const logText = sql(`select string_agg(metadata::text, ' ') from public.audit_log where org_id = '${org}'`);
    for (const word of ['Xiomara', 'Quillfeather', 'wcpm', 'Annual IEP']) assert.ok(!logText.includes(word), `the log holds no "${word}"`);
  });

  test('another person’s, an unknown and a malformed request send nothing', async () => {
    const colleague = await person('colleague');
    sql(`insert into public.memberships (org_id, user_id, role) values ('${org}', '${colleague.id}', 'sped_coordinator')`);
    received.length = 0;
    const cases = [
      [colleague, request(), 200, 'not_found'],
      [owner, request({ workspaceId: '00000000-0000-4000-8000-000000000000' }), 200, 'not_found'],
      [owner, request({ task: 'translate' }), 400, 'bad_request'],
      [owner, request({ sectionType: 'summary' }), 400, 'bad_request'],
      [owner, request({ notes: 7 }), 400, 'bad_request'],
      [owner, request({ targetLanguage: 'xx' }), 400, 'bad_request'],
      [owner, request({ workspaceId: 'not-a-uuid' }), 400, 'bad_request'],
      [owner, request({ notes: 'x'.repeat(2001) }), 200, 'too_long'],
    ];
    for (const [who, body, status, reason] of cases) {
      const reply = await answer(who, body);
      assert.equal(reply.status, status, JSON.stringify(body).slice(0, 80));
      assert.equal(reply.body.ok, false);
      assert.equal(reply.body.reason, reason);
      assert.ok(reply.body.message.length > 10);
    }
    const anonymous = createClient(server.url, publishableKey, clientOptions);
    const { error } = await anonymous.functions.invoke('ai-assist', { body: request() });
    assert.equal(error?.context?.status, 401);
    assert.equal(received.length, 0);
  });

  test('a failing, hanging or garbled model refuses clearly, changes nothing, and does not hold up the rest of the server', async () => {
    const writer = await person('writer');
    sql(`insert into public.memberships (org_id, user_id, role) values ('${org}', '${writer.id}', 'service_provider')`);
    const { data } = await writer.client.from('iep_workspaces').insert({ org_id: org, owner_id: writer.id, kind: 'iep', title: 'Mine', pseudonym: 'Student A' }).select('id').single();
    for (const failing of ['500', 'garbage', 'hang']) {
      mode = failing;
      const pending = answer(writer, request({ workspaceId: data.id, currentText: 'Keep me.' }));
      if (failing === 'hang') {
        const started = Date.now();
        const { error } = await writer.client.from('goal_bank').select('id').limit(1);
        assert.equal(error, null);
        assert.ok(Date.now() - started < 1500, 'REST answers while the model hangs');
      }
      const reply = await pending;
      assert.equal(reply.status, 200);
      assert.deepEqual([reply.body.ok, reply.body.reason], [false, 'model_failed'], failing);
    }
    mode = 'echo';
    const outcomes = sql(`select string_agg(metadata->>'outcome', ',' order by created_at) from public.audit_log where action = 'assist' and actor_id = '${writer.id}'`);
    assert.equal(outcomes, 'model_failed,model_failed,model_failed');
  });

  test('parallel calls: exactly the per-user limit gets past the rate limit', async () => {
    const busyOne = await person('busy');
    sql(`insert into public.memberships (org_id, user_id, role) values ('${org}', '${busyOne.id}', 'case_manager')`);
    const { data } = await busyOne.client.from('iep_workspaces').insert({ org_id: org, owner_id: busyOne.id, kind: 'iep', title: 'Mine', pseudonym: 'Student B' }).select('id').single();
    mode = 'slow';
    received.length = 0;
    const replies = await Promise.all(Array.from({ length: CALLS_PER_WINDOW + 3 }, () => answer(busyOne, request({ workspaceId: data.id, notes: 'n' }))));
    mode = 'echo';
    const reasons = replies.map((reply) => (reply.body.ok ? 'ok' : reply.body.reason));
    assert.equal(reasons.filter((reason) => reason === 'rate_limited').length, 3, reasons.join());
    assert.ok(reasons.every((reason) => ['ok', 'busy', 'rate_limited'].includes(reason)), reasons.join());
    assert.equal(received.length, reasons.filter((reason) => reason === 'ok').length);
  });

  test('a role that may not draft is refused before anything is sent', async () => {
    sql(`update public.memberships set role = 'gen_ed_teacher' where user_id = '${owner.id}'`);
    received.length = 0;
    const reply = await answer(owner, request());
    sql(`update public.memberships set role = 'case_manager' where user_id = '${owner.id}'`);
    assert.deepEqual([reply.status, reply.body.reason], [200, 'not_allowed']);
    assert.equal(received.length, 0);
  });

  test('the server never logs the key or the text', () => {
    const log = readFileSync(`${server.dataDir}/server.log`, 'utf8');
    for (const word of [KEY, 'Xiomara', 'Keep me']) assert.ok(!log.includes(word));
  });
});

test('without a model the assistant says it is not configured', async () => {
  const shared = await person('unconfigured', baseUrl, process.env.VELMORA_TEST_DATA_DIR);
  const { data: id } = await shared.client.rpc('create_workspace', { p_name: 'My room' });
  const { data } = await shared.client.from('iep_workspaces').insert({ org_id: id, owner_id: shared.id, kind: 'iep', title: 'T', pseudonym: 'Student A' }).select('id').single();
  const { data: reply, error } = await shared.client.functions.invoke('ai-assist', { body: request({ workspaceId: data.id }) });
  assert.equal(error, null);
  assert.deepEqual([reply.ok, reply.reason], [false, 'not_configured']);
  assert.match(reply.message, /isn’t set up/);
});
