// The on-content function through the real client library: its inputs, English→Spanish through
// Apertium, a LibreTranslate-compatible service (a fake started here, counting calls) that is
// down, slow or absent, translating once under concurrent requests, and racing reactions.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { anonClient, clientWithToken, createUser, dataDir, publishableKey, serverBin, signToken } from './helpers.mjs';
import { ownServer } from './own-server.mjs';

function sqlIn(dir, statement) {
  const port = readFileSync(`${dir}/db/pgdata/velmora-runtime.conf`, 'utf8').match(/^port = (\d+)/m)[1];
  const user = process.getuid() === 0 ? ['runuser', '-u', 'postgres', '--', 'psql'] : ['psql'];
  return execFileSync(user[0], [...user.slice(1), '-h', `${dir}/db/socket`, '-p', port, '-U', 'postgres', '-d', 'postgres',
    '-v', 'ON_ERROR_STOP=1', '-qAt', '-c', statement], { encoding: 'utf8' }).trim();
}

function userIn(dir, email) {
  const output = execFileSync(serverBin, ['create-user', '--data-dir', dir, '--email', email, '--password', 'correct horse battery 1'],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  return output.trim().split('\n').pop();
}

function tokenIn(dir, userId) {
  const secret = readFileSync(`${dir}/jwt-secret`, 'utf8').trim();
  const now = Math.floor(Date.now() / 1000);
  return signToken({ sub: userId, role: 'authenticated', aal: 'aal1', iat: now, exp: now + 3600 }, secret);
}

/** A school with a teacher, a class, a student and a family member; a post by the teacher. */
function classroom(dir, makeUser, tag) {
  const teacher = makeUser(`teacher-${tag}@example.test`);
  const family = makeUser(`family-${tag}@example.test`);
  const stranger = makeUser(`stranger-${tag}@example.test`);
  const ids = sqlIn(dir, `
    with o as (insert into public.organizations (kind, name) values ('school', 'Oak ${tag}') returning id),
         m as (insert into public.memberships (org_id, user_id, role)
               select id, '${teacher}'::uuid, 'case_manager' from o union all select id, '${family}'::uuid, 'guardian' from o returning 1),
         c as (insert into public.classes (org_id, name, school_year) select id, 'Room ${tag}', '2026-2027' from o returning id, org_id),
         s as (insert into public.students (org_id, first_name, last_name) select id, 'Maya', 'Ruiz' from o returning id),
         e as (insert into public.class_enrollments (class_id, student_id) select c.id, s.id from c, s returning 1),
         g as (insert into public.student_guardians (student_id, user_id) select id, '${family}'::uuid from s returning 1),
         p as (insert into public.posts (org_id, class_id, author_id, kind, title, body, audience)
               select org_id, id, '${teacher}'::uuid, 'update', 'Field trip', 'We went to the park today.
Bring a coat [and] {boots} <please> ^a$ /b/ @c \\d', 'class' from c returning id)
    select (select count(*) from m) + (select count(*) from e) + (select count(*) from g), (select id from p)`);
  const postId = ids.split('|')[1];
  return { teacher, family, stranger, postId };
}

async function invoke(client, body) {
  const { data, error } = await client.functions.invoke('on-content', { body });
  if (!error) return { status: 200, body: data };
  return { status: error.context.status, body: await error.context.json() };
}

const shared = classroom(dataDir, createUser, `s${Date.now()}`);
sqlIn(dataDir, `update public.profiles set preferred_language = 'es' where id = '${shared.family}'`);

test('inputs: signed out, malformed bodies, unknown and unreadable items', async () => {
  const { userToken } = await import('./helpers.mjs');
  const family = clientWithToken(userToken(shared.family));
  const stranger = clientWithToken(userToken(shared.stranger));
  const missing = '00000000-0000-4000-8000-000000000000';
  const cases = [
    [anonClient(), { postId: shared.postId }, 401],
    [family, {}, 400],
    [family, { postId: shared.postId, messageId: shared.postId }, 400],
    [family, { postId: 'not-a-uuid' }, 400],
    [family, { postId: 7 }, 400],
    [family, { postId: shared.postId, translate: 'yes' }, 400],
    [family, { postId: shared.postId, colour: 'red' }, 400],
    [family, { postId: missing }, 404],
    [stranger, { postId: shared.postId }, 404],
    [family, { signupSheetId: shared.postId }, 404],
  ];
  for (const [client, body, status] of cases) {
    const answer = await invoke(client, body);
    assert.equal(answer.status, status, JSON.stringify(body));
    assert.equal(answer.body.ok, false);
    assert.equal(typeof answer.body.message, 'string');
  }
  // The same answer for an item that does not exist and one the caller may not read.
  assert.deepEqual((await invoke(stranger, { postId: shared.postId })).body, (await invoke(family, { postId: missing })).body);
  assert.deepEqual((await invoke(family, { postId: shared.postId })).body, { ok: true });
});

test('English to Spanish through Apertium, kept and answered whole', { timeout: 120000 }, async () => {
  const { userToken } = await import('./helpers.mjs');
  const family = clientWithToken(userToken(shared.family));
  const answer = await invoke(family, { postId: shared.postId, translate: true });
  assert.equal(answer.status, 200);
  const { es, 'title:es': title } = answer.body.translations;
  assert.match(es, /parque/);
  assert.match(title, /Excursi|campo|viaje/i);
  assert.ok(!es.includes('*'), es);
  for (const mark of ['[', ']', '{', '}', '<', '>', '^', '$', '/', '@', '\\', '\n']) assert.ok(es.includes(mark), `${mark} in ${es}`);
  const stored = JSON.parse(sqlIn(dataDir, `select translations from public.posts where id = '${shared.postId}'`));
  assert.deepEqual(stored, answer.body.translations);
  // The author reads English: nothing to do, the stored object comes back.
  const teacher = clientWithToken(userToken(shared.teacher));
  assert.deepEqual((await invoke(teacher, { postId: shared.postId, translate: true })).body, { ok: true, translations: stored });
});

test('reactions raced: one row, no server error', async () => {
  const { userToken } = await import('./helpers.mjs');
  const family = clientWithToken(userToken(shared.family));
  const answers = await Promise.all(Array.from({ length: 20 }, () =>
    family.from('post_reactions').insert({ post_id: shared.postId, user_id: shared.family, emoji: '🎉' })));
  assert.equal(answers.filter((a) => a.error === null).length, 1);
  assert.ok(answers.every((a) => a.status < 500), answers.map((a) => a.status).join(','));
  assert.equal(sqlIn(dataDir, `select count(*) from public.post_reactions where post_id = '${shared.postId}'`), '1');
});

test('a translation service: once per item and language, both languages kept; down, slow or absent is not an error', { timeout: 240000 }, async () => {
  let calls = 0;
  let mode = 'ok';
  const service = createServer((request, response) => {
    if (request.url === '/languages') {
      response.setHeader('Content-Type', 'application/json');
      response.end(JSON.stringify([{ code: 'en' }, { code: 'fr' }, { code: 'ko' }, { code: 'zh-Hans' }]));
      return;
    }
    let body = '';
    request.on('data', (chunk) => { body += chunk; });
    request.on('end', () => {
      calls += 1;
      const { q, target } = JSON.parse(body);
      const reply = () => {
        response.setHeader('Content-Type', 'application/json');
        response.end(JSON.stringify({ translatedText: `[${target}] ${q}` }));
      };
      if (mode === 'slow') setTimeout(reply, 3000);
      else if (mode === 'fail') { response.statusCode = 500; response.end('{}'); }
      else setTimeout(reply, 200);
    });
  });
  await new Promise((resolve) => service.listen(0, '127.0.0.1', resolve));
  const own = await ownServer({
    name: 'translate',
    env: { VELMORA_APERTIUM: 'off', VELMORA_TRANSLATE_URL: `http://127.0.0.1:${service.address().port}`,
           VELMORA_TRANSLATE_TIMEOUT_MS: '1000' },
  });
  await own.start();
  try {
    const room = classroom(own.dataDir, (email) => userIn(own.dataDir, email), 'own');
    const client = (userId) => createClient(own.url, publishableKey, {
      auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
      realtime: { transport: WebSocket },
      accessToken: async () => tokenIn(own.dataDir, userId),
    });
    const second = userIn(own.dataDir, 'second-own@example.test');
    sqlIn(own.dataDir, `insert into public.memberships (org_id, user_id, role) select org_id, '${second}', 'guardian' from public.posts where id = '${room.postId}';
      insert into public.student_guardians (student_id, user_id) select student_id, '${second}' from public.student_guardians where user_id = '${room.family}';
      update public.profiles set preferred_language = 'fr' where id = '${room.family}';
      update public.profiles set preferred_language = 'ko' where id = '${second}'`);
    const french = client(room.family);
    const korean = client(second);

    const answers = await Promise.all([
      ...Array.from({ length: 10 }, () => invoke(french, { postId: room.postId, translate: true })),
      invoke(korean, { postId: room.postId, translate: true }),
    ]);
    assert.ok(answers.every((a) => a.status === 200));
    assert.equal(calls, 4, 'title and body, once for each language');
    const stored = JSON.parse(sqlIn(own.dataDir, `select translations from public.posts where id = '${room.postId}'`));
    assert.deepEqual(Object.keys(stored).sort(), ['fr', 'ko', 'title:fr', 'title:ko']);
    assert.equal(stored['title:fr'], '[fr] Field trip');

    // Another post: the service failing, then too slow: ok, nothing stored, no long wait.
    const other = sqlIn(own.dataDir, `insert into public.posts (org_id, class_id, author_id, kind, body, audience)
      select org_id, class_id, author_id, 'update', 'Second', 'class' from public.posts where id = '${room.postId}' returning id`);
    for (const failing of ['fail', 'slow']) {
      mode = failing;
      const started = Date.now();
      const answer = await invoke(french, { postId: other, translate: true });
      assert.deepEqual(answer, { status: 200, body: { ok: true, translations: {} } }, failing);
      assert.ok(Date.now() - started < 2900, `${failing} took ${Date.now() - started} ms`);
    }
    service.close();
    mode = 'ok';
    assert.deepEqual((await invoke(french, { postId: other, translate: true })).body, { ok: true, translations: {} }, 'down');
    // No translator for the pair (Apertium off, the service has no Spanish).
    sqlIn(own.dataDir, `update public.profiles set preferred_language = 'es' where id = '${room.family}'`);
    assert.deepEqual((await invoke(french, { postId: other, translate: true })).body, { ok: true, translations: {} }, 'absent');
  } finally {
    service.close();
  }
});
