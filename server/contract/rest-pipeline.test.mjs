// Each REST request travels to the database as one batch (BEGIN, the caller's settings, the
// statement, COMMIT). On a server with a single pooled connection every request below reuses the
// same connection, so a failure that left a transaction, a role or claims behind would show in
// the next request.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { connect } from 'node:net';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { publishableKey, signToken } from './helpers.mjs';
import { ownServer } from './own-server.mjs';

const fixtures = new URL('./fixtures/migrations', import.meta.url).pathname;
const server = await ownServer({ name: 'pipeline', args: ['--pool-size', '1', '--extra-migrations', fixtures] });
await server.start();
const secret = readFileSync(join(server.dataDir, 'jwt-secret'), 'utf8').trim();

function clientAs(userId) {
  const now = Math.floor(Date.now() / 1000);
  const token = userId && signToken({ sub: userId, role: 'authenticated', aud: 'authenticated', iat: now,
    exp: now + 3600, aal: 'aal1', session_id: randomUUID() }, secret);
  return createClient(server.url, publishableKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: WebSocket },
    ...(token ? { accessToken: async () => token } : {}),
  });
}

const ana = clientAs(randomUUID());
const ben = clientAs(randomUUID());
const anon = clientAs(null);

test('after each kind of failure the one connection serves the next caller cleanly', async () => {
  assert.equal((await ana.from('ct_notes').insert({ body: 'Ana’s note' })).error, null);

  const failures = [
    ['constraint violation', () => ana.from('ct_notes').insert({ body: '' }), '23514', 400],
    ['unique violation', () => ana.from('ct_students').insert({ id: 1, name: 'Dup' }), '23505', 409],
    ['raised in a function', () => ana.rpc('ct_refuse', { p_message: 'no thanks' }), 'P0001', 400],
    ['single() over several rows', () => ana.from('ct_students').update({ name: 'Everyone' }).gt('id', 0).select().single(), 'PGRST116', 406],
  ];
  for (const [what, request, code, status] of failures) {
    const failed = await request();
    assert.equal(failed.error?.code, code, what);
    assert.equal(failed.status, status, what);
    assert.deepEqual(Object.keys(failed.error).sort(), ['code', 'details', 'hint', 'message'], what);

    // Nothing of the failed request stays: not its rows, its role nor its claims.
    assert.deepEqual((await ben.from('ct_notes').select('body')).data, [], `${what}: Ben reads only his own notes`);
    assert.deepEqual((await anon.rpc('ct_whoami')).data, { uid: null, role: 'anon' }, `${what}: anon stays anon`);
    assert.deepEqual((await ana.from('ct_students').select('id').eq('name', 'Everyone')).data, [], `${what}: rolled back`);
    assert.deepEqual((await ana.from('ct_notes').select('body')).data, [{ body: 'Ana’s note' }], `${what}: Ana’s note kept`);
  }

  // And a write after them all commits.
  const added = await ben.from('ct_notes').insert({ body: 'Ben’s note' }).select('body').single();
  assert.deepEqual(added.data, { body: 'Ben’s note' });
  assert.deepEqual((await ben.from('ct_notes').select('body')).data, [{ body: 'Ben’s note' }]);
});

// The one worker writes an answer itself as far as the socket takes it; what a slow reader leaves
// is written by the I/O loop, so the worker is free for the next caller at once.
test('an answer read slowly does not hold the one worker, and arrives whole', async () => {
  const size = 16_000_000;  // more than the loopback buffers hold, so the worker cannot send it all
  const { hostname, port } = new URL(server.url);
  const slow = connect(Number(port), hostname);
  const chunks = [];
  const firstData = new Promise((resolve) => slow.once('data', (chunk) => { slow.pause(); chunks.push(chunk); resolve(); }));
  slow.write(`GET /rest/v1/rpc/ct_repeat?p_text=x&p_times=${size} HTTP/1.1\r\nHost: ${hostname}\r\napikey: ${publishableKey}\r\n\r\n`);
  await firstData;

  // The reader still holds back megabytes; another caller is answered meanwhile.
  assert.equal((await anon.rpc('ct_add', { p_a: 2, p_b: 3 })).data, 5);

  const whole = new Promise((resolve, reject) => {
    slow.on('data', (chunk) => chunks.push(chunk));
    slow.on('error', reject);
    slow.on('end', () => resolve(Buffer.concat(chunks)));
  });
  slow.resume();
  const headEnd = () => Buffer.concat(chunks).indexOf('\r\n\r\n');
  // The connection stays open (keep-alive): end it once the announced length has arrived.
  const poll = setInterval(() => {
    const all = Buffer.concat(chunks);
    const at = headEnd();
    const length = at > 0 && Number(/content-length: (\d+)/i.exec(all.subarray(0, at).toString())?.[1]);
    if (length && all.length >= at + 4 + length) { clearInterval(poll); slow.end(); }
  }, 50);
  const answer = await whole;
  const at = answer.indexOf('\r\n\r\n');
  assert.match(answer.subarray(0, at).toString(), /^HTTP\/1\.1 200/);
  const body = answer.subarray(at + 4);
  assert.equal(body.length, size + 2);  // the JSON string's quotes
  assert.equal(body.indexOf('y'), -1);
  assert.equal(body.toString('latin1').replaceAll('x', ''), '""');
});
