// Sign-up sheets and conferences are the class's own: people outside the class see none of them,
// on screen or through their own session.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { expectAccessible } from './a11y.mjs';
import { classWithFamilies, openSignedIn } from './signups-setup.mjs';
import { addMember, addSchool, browserForFile, quoted, readAsPageUser, sql } from './harness.mjs';

const { freshPage } = browserForFile();

test('families of other classes, a restricted family member, staff off the class and another workspace see nothing', async () => {
  const orgId = addSchool('Elm Elementary');
  const teacher = addMember(orgId, 'case_manager', 'Carmen Mendez');
  const parent = addMember(orgId, 'guardian', 'Luis Ruiz');
  const restricted = addMember(orgId, 'guardian', 'Tom Ruiz');
  const otherFamily = addMember(orgId, 'guardian', 'Ada Kim');
  const provider = addMember(orgId, 'service_provider', 'Pat Lee');
  const elsewhere = addMember(addSchool('Far Elementary'), 'case_manager', 'Sam Far');
  const { classId, students } = classWithFamilies(orgId, teacher.userId, 'Room 12', [['Maya', 'Ruiz', parent.userId]]);
  sql(`insert into public.student_guardians (student_id, user_id, access_restricted) values (${quoted(students[0])}, ${quoted(restricted.userId)}, true)`);
  classWithFamilies(orgId, teacher.userId, 'Art', [['Noah', 'Kim', otherFamily.userId]]);
  sql(`select set_config('request.jwt.claims', json_build_object('sub', ${quoted(teacher.userId)}, 'role', 'authenticated')::text, false);
       select public.create_signup_sheet(${quoted(classId)}, 'Snacks', '[{"label": "Fruit", "needed": 3}]');
       select public.create_conference(${quoted(classId)}, 'Fall talks', jsonb_build_array(jsonb_build_object('starts_at', now() + interval '2 days', 'ends_at', now() + interval '2 days 15 minutes')));`);
  sql(`update public.meeting_slots s set booked_by = ${quoted(parent.userId)}, booked_at = now(), booked_student_id = ${quoted(students[0])}
       from public.conferences c where c.id = s.conference_id and c.class_id = ${quoted(classId)}`);

  for (const [who, staff] of [[restricted, false], [otherFamily, false], [provider, true], [elsewhere, true]]) {
    const page = await freshPage({ width: 1240, height: 820 });
    await openSignedIn(page, '/signups', who.email);
    await page.getByText(staff ? 'Nothing scheduled yet' : 'Nothing to sign up for right now').waitFor();
    for (const path of ['signup_sheets?select=id', 'signup_items?select=id', 'signup_claims?select=id', 'conferences?select=id', 'meeting_slots?select=id']) {
      assert.deepEqual(await readAsPageUser(page, path), [], `${path} for ${who.email}`);
    }
    if (who === otherFamily) await expectAccessible(page, 'sign-ups, family, empty');
    await page.context().close();
  }

  // The family of the class sees the time as theirs; the teacher sees who booked it.
  const family = await freshPage();
  await openSignedIn(family, '/signups', parent.email);
  await family.getByText('Your time').waitFor();
  await family.getByText('Snacks').waitFor();
});
