// The community board through the real client library: texts refused for naming a student count
// toward the hourly limit of such attempts although each refusal rolls its write back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { clientWithToken, createUser, signToken, userToken } from './helpers.mjs';

const stamp = Date.now();
const service = clientWithToken(signToken({ role: 'service_role', exp: Math.floor(Date.now() / 1000) + 3600 }));
const BLOCKED = 'Velmora blocks the names of students you work with. Remove the name and try again.';
const LIMITED = 'Too many of your posts were held back for student names in the last hour. Please wait a while before trying again.';

async function must(promise) {
  const { data, error } = await promise;
  if (error) throw new Error(JSON.stringify(error));
  return data;
}

test('name-blocked attempts count although refused: repeats once, and after twenty every text waits', async () => {
  const cmId = createUser(`cl-cm-${stamp}@example.test`);
  const cm = clientWithToken(userToken(cmId));
  const org = randomUUID();
  const student = randomUUID();
  await must(service.from('organizations').insert({ id: org, kind: 'school', name: 'Limit School', time_zone: 'UTC' }));
  await must(service.from('memberships').insert({ org_id: org, user_id: cmId, role: 'case_manager' }));
  await must(service.from('students').insert({ id: student, org_id: org, first_name: 'Marisol', last_name: 'Quintero' }));
  await must(service.from('student_team').insert({ student_id: student, user_id: cmId, scope: 'full' }));

  const post = (title, body) => cm.from('community_posts').insert({ author_id: cmId, title, body, audience: 'everyone' });
  // The same request three times counts once; then eighteen more, distinct: nineteen in all.
  for (let i = 0; i < 3; i += 1) {
    const { error } = await post('About a student', 'How is Marisol doing this week?');
    assert.equal(error?.message, BLOCKED);
  }
  for (let i = 1; i <= 18; i += 1) {
    const { error } = await post(`Question ${i}`, `Marisol asked about reading, number ${i}.`);
    assert.equal(error?.message, BLOCKED, `attempt ${i}`);
  }
  const twentieth = await post('Question 19', 'Marisol asked about reading, once more.');
  assert.equal(twentieth.error?.message, BLOCKED, 'the twentieth is still told about the name');

  const clean = await post('A general question', 'What helps with transitions between activities?');
  assert.equal(clean.error?.code, 'P0001');
  assert.equal(clean.error?.message, LIMITED, 'after twenty, a text naming nobody waits too');
  assert.deepEqual(await must(service.from('community_posts').select('id').eq('author_id', cmId)), [], 'nothing was stored');
});
