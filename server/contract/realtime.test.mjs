// The change feed through the real client library: row-level security per subscriber, filters,
// updates and deletes, token updates and leaving.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { clientWithToken, createUser, userToken, anonClient } from './helpers.mjs';
import { eventually, sleep, subscribe } from './realtime-support.mjs';

const stamp = Date.now();
const aliceId = createUser(`rt-alice-${stamp}@example.test`);
const bobId = createUser(`rt-bob-${stamp}@example.test`);
const alice = clientWithToken(userToken(aliceId));
const bob = clientWithToken(userToken(bobId));
const clients = [alice, bob];
after(async () => {
  for (const client of clients) await client.removeAllChannels();
});

test('an insert reaches only the subscriber whose policy lets them read the row', async () => {
  const room = `room-${stamp}-1`;
  const filter = { event: '*', schema: 'public', table: 'ct_feed', filter: `room=eq.${room}` };
  const seenByAlice = await subscribe(alice, `a-${room}`, filter);
  const seenByBob = await subscribe(bob, `b-${room}`, filter);

  const mine = await alice.from('ct_feed').insert({ room, body: 'hello' }).select().single();
  assert.equal(mine.error, null);
  await alice.from('ct_feed').insert({ room: 'another room', body: 'elsewhere' });
  // Bob's own row comes after Alice's in commit order: once it arrived, Alice's would have too.
  await bob.from('ct_feed').insert({ room, body: 'from bob' });

  await eventually(() => seenByAlice.received.length === 1 && seenByBob.received.length === 1, 'both inserts');
  const [event] = seenByAlice.received;
  assert.equal(event.eventType, 'INSERT');
  assert.equal(event.table, 'ct_feed');
  assert.equal(event.new.id, mine.data.id);
  assert.equal(event.new.body, 'hello');
  assert.match(event.commit_timestamp, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  assert.equal(seenByBob.received[0].new.body, 'from bob');
});

test('updates carry only the key as the old row; deletes reach filtered subscribers by key alone', async () => {
  const room = `room-${stamp}-2`;
  const filtered = { event: '*', schema: 'public', table: 'ct_feed', filter: `room=eq.${room}` };
  const seenByAlice = await subscribe(alice, `a-${room}`, filtered);
  const seenByBob = await subscribe(bob, `b-${room}`, filtered);
  const unfiltered = await subscribe(bob, `b-all-${room}`, { event: 'DELETE', schema: 'public', table: 'ct_feed' });

  const row = await alice.from('ct_feed').insert({ room, body: 'first', score: 1 }).select().single();
  await alice.from('ct_feed').update({ body: 'second', score: 2 }).eq('id', row.data.id);
  // A change is checked against the row as it is when the change is handled; a row already
  // deleted by then can no longer be shown to be readable. So the delete waits for the update.
  await eventually(() => seenByAlice.received.length === 2, 'insert and update');
  await alice.from('ct_feed').delete().eq('id', row.data.id);
  await eventually(() => seenByAlice.received.length === 3, 'insert, update and delete');

  const [, update, removal] = seenByAlice.received;
  assert.equal(update.eventType, 'UPDATE');
  assert.equal(update.new.body, 'second');
  assert.deepEqual(update.old, { id: row.data.id });
  assert.equal(removal.eventType, 'DELETE');
  assert.deepEqual(removal.old, { id: row.data.id });

  // Bob could never read the row: he learns of its deletion through his own filter, by key only.
  await eventually(() => seenByBob.received.length === 1, 'the delete for bob');
  assert.equal(seenByBob.received[0].eventType, 'DELETE');
  assert.deepEqual(seenByBob.received[0].old, { id: row.data.id });
  // Without a filter there is nothing to tie a delete to, so it is not sent.
  await sleep(300);
  assert.equal(unfiltered.received.length, 0);
});

test('every committed change reaches a subscriber exactly once, however the commits interleave', async () => {
  const room = `room-${stamp}-burst`;
  const seen = await subscribe(alice, `burst-${room}`, { event: 'INSERT', schema: 'public', table: 'ct_feed', filter: `room=eq.${room}` });
  // Single-row transactions from several writers at once: each commit is decoded the moment it
  // is logged, which is when a careless row check would still miss it.
  const total = 300;
  let next = 0;
  await Promise.all(Array.from({ length: 8 }, async () => {
    while (next < total) {
      next += 1;
      const written = await alice.from('ct_feed').insert({ room, score: next });
      assert.equal(written.error, null);
    }
  }));
  await eventually(() => seen.received.length >= total, 'every change', 30000);
  await sleep(300);
  const scores = seen.received.map((event) => event.new.score).sort((a, b) => a - b);
  assert.deepEqual(scores, Array.from({ length: total }, (_, i) => i + 1));
});

test('a crowded channel gets every change once and in commit order, as does a quiet one beside it', async () => {
  const room = `room-${stamp}-crowd`;
  const filter = { event: 'INSERT', schema: 'public', table: 'ct_feed', filter: `room=eq.${room}` };
  // Twenty windows of Alice (each token its own subscriber) and one of Bob on one topic: more
  // subscribers than are asked about with the few, so their changes are served on their own.
  const windows = Array.from({ length: 20 }, () => clientWithToken(userToken(aliceId)));
  clients.push(...windows);
  const crowd = await Promise.all(windows.map((client) => subscribe(client, `crowd-${room}`, filter)));
  const bobInCrowd = await subscribe(bob, `crowd-${room}`, filter);
  const quiet = await subscribe(alice, `quiet-${room}`, filter);

  const total = 40;
  for (let score = 1; score <= total; score += 1) {
    const written = await alice.from('ct_feed').insert({ room, score });
    assert.equal(written.error, null);
  }
  await eventually(() => [quiet, ...crowd].every((seen) => seen.received.length >= total), 'every window', 30000);
  await sleep(300);
  const inOrder = Array.from({ length: total }, (_, i) => i + 1);
  for (const seen of [quiet, ...crowd]) assert.deepEqual(seen.received.map((event) => event.new.score), inOrder);
  assert.equal(bobInCrowd.received.length, 0);
});

test('every comparison operator filters as the database would', async () => {
  const room = `room-${stamp}-3`;
  const operators = {
    eq: 'score=eq.5', neq: 'score=neq.5', lt: 'score=lt.5', lte: 'score=lte.5',
    gt: 'score=gt.5', gte: 'score=gte.5', in: 'score=in.(4,6)',
  };
  const seen = {};
  for (const [name, filter] of Object.entries(operators)) {
    seen[name] = await subscribe(alice, `ops-${room}-${name}`, { event: 'INSERT', schema: 'public', table: 'ct_feed', filter });
  }
  for (const score of [4, 5, 6]) await alice.from('ct_feed').insert({ room, score });
  await eventually(() => seen.neq.received.length === 2 && seen.lte.received.length === 2, 'the filtered inserts');
  await sleep(200);
  const scores = Object.fromEntries(
    Object.entries(seen).map(([name, { received }]) => [name, received.map((event) => event.new.score)]),
  );
  assert.deepEqual(scores, { eq: [5], neq: [4, 6], lt: [4], lte: [4, 5], gt: [6], gte: [5, 6], in: [4, 6] });
});

test('a token update changes whose rights apply, and a bad token ends the channel', async () => {
  const room = `room-${stamp}-4`;
  // The library asks its token callback again on every heartbeat, so the switch goes through the
  // callback, as an app's token refresh would; a token pushed past it would be undone.
  let current = userToken(aliceId);
  const shared = clientWithToken(userToken(aliceId));
  shared.accessToken = async () => current;
  clients.push(shared);
  const seen = await subscribe(shared, `switch-${room}`, { event: 'INSERT', schema: 'public', table: 'ct_feed', filter: `room=eq.${room}` });

  current = userToken(bobId);
  await shared.realtime.setAuth();
  await sleep(200);
  await alice.from('ct_feed').insert({ room, body: 'alice only' });
  await bob.from('ct_feed').insert({ room, body: 'bob only' });
  await eventually(() => seen.received.length === 1, 'bob\'s row under bob\'s token');
  assert.equal(seen.received[0].new.body, 'bob only');

  await shared.realtime.setAuth('not-a-token');
  await eventually(() => seen.statuses.includes('CLOSED'), 'the channel to close');
});

test('a channel that was left receives nothing more', async () => {
  const room = `room-${stamp}-5`;
  const seen = await subscribe(alice, `leave-${room}`, { event: 'INSERT', schema: 'public', table: 'ct_feed', filter: `room=eq.${room}` });
  assert.equal(await seen.channel.unsubscribe(), 'ok');
  const witness = await subscribe(alice, `witness-${room}`, { event: 'INSERT', schema: 'public', table: 'ct_feed', filter: `room=eq.${room}` });
  await alice.from('ct_feed').insert({ room });
  await eventually(() => witness.received.length === 1, 'the witness event');
  assert.equal(seen.received.length, 0);
});

test('joins to tables the caller cannot read, or that do not exist, are refused', async () => {
  const anonymous = anonClient();
  clients.push(anonymous);
  for (const [client, table] of [[alice, 'ct_secret'], [alice, 'no_such_table'], [anonymous, 'ct_secret']]) {
    await assert.rejects(subscribe(client, `refused-${table}-${Math.random()}`, { event: '*', schema: 'public', table }));
  }
  await assert.rejects(subscribe(alice, `bad-filter-${stamp}`, { event: '*', schema: 'public', table: 'ct_feed', filter: 'nope=eq.1' }));
  await assert.rejects(subscribe(alice, `other-schema-${stamp}`, { event: '*', schema: 'auth', table: 'users' }));
});
