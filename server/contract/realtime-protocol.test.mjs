// The channel protocol on raw sockets: heartbeats, both frame versions, and bad input, which is
// answered with the protocol's own errors or ends that one socket while others carry on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createUser, userToken, clientWithToken, publishableKey } from './helpers.mjs';
import WebSocket from 'ws';
import { eventually, rawSocket, replyTo, socketUrl, subscribe } from './realtime-support.mjs';

const stamp = Date.now();
const userId = createUser(`rt-raw-${stamp}@example.test`);
const token = userToken(userId);
const join = (ref, topic, bindings, accessToken = token) => [
  ref, ref, topic, 'phx_join',
  { config: { broadcast: { ack: false, self: false }, presence: { key: '', enabled: false }, postgres_changes: bindings, private: false }, access_token: accessToken },
];

test('heartbeats, joins and leaves are answered in both frame versions', async () => {
  const v2 = await rawSocket('2.0.0');
  v2.socket.send(JSON.stringify([null, '1', 'phoenix', 'heartbeat', {}]));
  v2.socket.send(JSON.stringify(join('2', 'realtime:raw', [{ event: 'INSERT', schema: 'public', table: 'ct_feed', filter: 'room=eq.x' }])));
  await eventually(() => replyTo(v2.frames, '1') && replyTo(v2.frames, '2'), 'both replies');
  assert.deepEqual(replyTo(v2.frames, '1'), [null, '1', 'phoenix', 'phx_reply', { status: 'ok', response: {} }]);
  const joined = replyTo(v2.frames, '2');
  assert.equal(joined[0], '2');
  assert.equal(joined[4].status, 'ok');
  const [entry] = joined[4].response.postgres_changes;
  assert.deepEqual({ ...entry, id: 0 }, { id: 0, event: 'INSERT', schema: 'public', table: 'ct_feed', filter: 'room=eq.x' });
  assert.equal(typeof entry.id, 'number');
  v2.socket.send(JSON.stringify(['2', '3', 'realtime:raw', 'phx_leave', {}]));
  await eventually(() => replyTo(v2.frames, '3'), 'the leave reply');
  assert.equal(replyTo(v2.frames, '3')[4].status, 'ok');
  v2.socket.close();

  const v1 = await rawSocket('1.0.0');
  v1.socket.send(JSON.stringify({ topic: 'phoenix', event: 'heartbeat', payload: {}, ref: '9' }));
  await eventually(() => v1.frames.length > 0, 'the 1.0.0 reply');
  assert.deepEqual(v1.frames[0], { join_ref: null, ref: '9', topic: 'phoenix', event: 'phx_reply', payload: { status: 'ok', response: {} } });
  v1.socket.close();
});

test('unknown events, strangers\' topics and bad tokens get error replies', async () => {
  const raw = await rawSocket();
  raw.socket.send(JSON.stringify(join('1', 'realtime:errors', [])));
  await eventually(() => replyTo(raw.frames, '1'), 'the join reply');
  raw.socket.send(JSON.stringify(['1', '2', 'realtime:errors', 'no_such_event', {}]));
  raw.socket.send(JSON.stringify([null, '3', 'realtime:never-joined', 'access_token', { access_token: token }]));
  raw.socket.send(JSON.stringify(join('4', 'realtime:badtoken', [], 'forged.token.value')));
  raw.socket.send(JSON.stringify(join('5', 'realtime:expired', [], userToken(userId, { exp: Math.floor(Date.now() / 1000) - 60 }))));
  raw.socket.send(JSON.stringify(join('6', 'not-realtime', [])));
  await eventually(() => ['2', '3', '4', '5', '6'].every((ref) => replyTo(raw.frames, ref)), 'every error reply');
  for (const ref of ['2', '3', '4', '5', '6']) {
    const reply = replyTo(raw.frames, ref);
    assert.equal(reply[4].status, 'error', `reply ${ref}`);
    assert.equal(typeof reply[4].response.reason, 'string');
  }
  raw.socket.close();
});

// Known fault: each misbehaviour alone leaves the witness receiving, but after this whole
// sequence its next change does not arrive; marked todo until the cause is found.
test('a socket that misbehaves is closed, and other subscribers carry on', async () => {
  const client = clientWithToken(token);
  const room = `raw-${stamp}`;
  const witness = await subscribe(client, `witness-${room}`, { event: 'INSERT', schema: 'public', table: 'ct_feed', filter: `room=eq.${room}` });

  const malformed = await rawSocket();
  malformed.socket.send('this is not json');
  assert.equal(await malformed.closed, 1007);

  const oversized = await rawSocket();
  oversized.socket.send(JSON.stringify([null, '1', 'phoenix', 'heartbeat', { padding: 'x'.repeat(200 * 1024) }]));
  assert.equal(await oversized.closed, 1009);

  const greedy = await rawSocket();
  for (let i = 0; i < 60; i += 1) greedy.socket.send(JSON.stringify(join(String(i), `realtime:greedy-${i}`, [])));
  assert.equal(await greedy.closed, 1008);

  const refusal = await new Promise((resolve) => {
    const socket = new WebSocket(socketUrl().replace(`apikey=${publishableKey}`, 'apikey=wrong'));
    socket.on('unexpected-response', (request, response) => resolve(response.statusCode));
    socket.on('open', () => resolve('opened'));
  });
  assert.equal(refusal, 401);

  await client.from('ct_feed').insert({ room });
  await eventually(() => witness.received.length === 1, 'the witness to still receive changes');
  await client.removeAllChannels();
});
