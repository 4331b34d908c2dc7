// The activity log in a real browser: what a coordinator reads, and who reads nothing.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { expectAccessible, NARROW, WIDE } from './a11y.mjs';
import { addFamily, openSignedIn, school } from './feed-fixtures.mjs';
import { addMember, addSchool, browserForFile, quoted, readAsPageUser, sql } from './harness.mjs';

const { freshPage } = browserForFile();

const asUser = (userId, statement) =>
  sql(`select set_config('request.jwt.claims', json_build_object('sub', ${quoted(userId)}, 'role', 'authenticated')::text, false); ${statement}`);

test('the activity log shows access', { timeout: 240_000 }, async () => {
  const room = school('Activity Elementary');
  const coordinator = addMember(room.orgId, 'sped_coordinator', 'Cora Lane');
  const family = addFamily(room.orgId, room.maya, 'Ana Ruiz');
  const other = addFamily(room.orgId, room.maya, 'Tom Ruiz');
  const elsewhere = addMember(addSchool('Far Elementary'), 'sped_coordinator', 'Far Away');
  // A protected message the family opens, and a family member whose access is restricted.
  const conversation = asUser(room.teacher.userId,
    `select public.start_conversation(${quoted(room.orgId)}, array[${quoted(family.userId)}]::uuid[], ${quoted(room.maya)})`).split('\n').pop();
  const message = asUser(room.teacher.userId, `select (public.send_message(${quoted(conversation)}, 'Her goals', 'iep')).id`).split('\n').pop();
  asUser(family.userId, `select * from public.get_sensitive_message(${quoted(message)})`);
  asUser(room.teacher.userId, `update public.student_guardians set access_restricted = true where user_id = ${quoted(other.userId)}`);

  const page = await freshPage(WIDE, { colorScheme: 'dark' });
  await openSignedIn(page, '/activity', coordinator.email, 'Activity log');
  await page.getByText('Ana Ruiz opened a protected IEP or medical message').waitFor();
  await page.getByText('Tess Moreno sent a protected IEP or medical message').waitFor();
  await page.getByText('Tess Moreno changed a student’s family access').waitFor();
  await page.getByText('Velmora joined').first().waitFor();
  await expectAccessible(page, 'activity log, filled, dark');

  const teacher = await freshPage(NARROW);
  await openSignedIn(teacher, '/activity', room.teacher.email, 'Activity log');
  await teacher.getByText('Nothing yet').waitFor();
  await expectAccessible(teacher, 'activity log, empty, narrow');
  assert.deepEqual(await readAsPageUser(teacher, 'audit_log?select=id'), []);

  const far = await freshPage(WIDE);
  await openSignedIn(far, '/activity', elsewhere.email, 'Activity log');
  await far.getByText('Far Away joined').or(far.getByText('Velmora joined')).first().waitFor();
  assert.deepEqual(await readAsPageUser(far, `audit_log?select=id&org_id=eq.${room.orgId}`), []);
  assert.equal(await far.getByText(/opened a protected/).count(), 0);
});

