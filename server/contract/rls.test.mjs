// Row-level security decides what each caller sees and writes: two accounts, one table of notes
// owned by their author.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { anonClient, clientWithToken, createUser, userToken } from './helpers.mjs';

const stamp = Date.now();
const aliceId = createUser(`alice-${stamp}@example.test`);
const bobId = createUser(`bob-${stamp}@example.test`);
const alice = clientWithToken(userToken(aliceId));
const bob = clientWithToken(userToken(bobId));

test('each user sees and changes only their own rows', async () => {
  const mine = await alice.from('ct_notes').insert({ body: 'from alice' }).select('id, owner_id').single();
  assert.equal(mine.error, null);
  assert.equal(mine.data.owner_id, aliceId);
  await bob.from('ct_notes').insert({ body: 'from bob' });

  const seenByAlice = await alice.from('ct_notes').select('body');
  assert.deepEqual(seenByAlice.data, [{ body: 'from alice' }]);
  const seenByBob = await bob.from('ct_notes').select('body');
  assert.deepEqual(seenByBob.data, [{ body: 'from bob' }]);

  const hijack = await bob.from('ct_notes').update({ body: 'changed by bob' }).eq('id', mine.data.id).select();
  assert.deepEqual(hijack.data, []);
  const removal = await bob.from('ct_notes').delete({ count: 'exact' }).eq('id', mine.data.id);
  assert.equal(removal.count, 0);
  const intact = await alice.from('ct_notes').select('body').eq('id', mine.data.id).single();
  assert.equal(intact.data.body, 'from alice');
});

test('a write the policy refuses is 403 for a user and 401 for the anonymous caller', async () => {
  const forged = await bob.from('ct_notes').insert({ body: 'pretending', owner_id: aliceId });
  assert.equal(forged.status, 403);
  assert.equal(forged.error.code, '42501');

  const anonymous = await anonClient().from('ct_notes').insert({ body: 'nobody' });
  assert.equal(anonymous.status, 401);
  assert.equal(anonymous.error.code, '42501');
  assert.deepEqual((await anonClient().from('ct_notes').select('id')).data, []);
});

test('the claims reach SQL: auth.uid() and auth.role() see the caller', async () => {
  const { data } = await alice.rpc('ct_whoami');
  assert.deepEqual(data, { uid: aliceId, role: 'authenticated' });
});
