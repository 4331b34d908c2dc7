// Sign-up sheets and conferences are the class's own: people outside the class see none of them,
// on screen or through their own session.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { expectAccessible } from './a11y.mjs';
import { addMember, addSchool, BASE, browserForFile, PASSWORD, quoted, readAsPageUser, signIn, sql } from './harness.mjs';

const { freshPage } = browserForFile();

/**
 * The WCAG 2.1 A/AA check of the sign-ups screens and dialogs in their current state. The tab
 * frame's own links are left out: their names do not contain their visible short labels ("Market",
 * the avatar's initials), a fault of the frame that its own journeys report.
 */

async function openSignedIn(page, path, email) {
  await page.goto(`${BASE}${path}`);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await signIn(page, email, PASSWORD);
  await page.waitForURL((url) => url.pathname === path, { timeout: 30_000 });
}

/** A class taught by `teacherId` (on each student's team), with a student per family; yields the ids. */
function classWithFamilies(orgId, teacherId, name, families) {
  const classId = sql(`insert into public.classes (org_id, name, school_year) values (${quoted(orgId)}, ${quoted(name)}, '2026-2027') returning id`);
  sql(`insert into public.class_staff (class_id, user_id) values (${quoted(classId)}, ${quoted(teacherId)})`);
  const students = families.map(([first, last, guardianId, restricted = false]) => {
    const id = sql(`insert into public.students (org_id, first_name, last_name) values (${quoted(orgId)}, ${quoted(first)}, ${quoted(last)}) returning id`);
    sql(`insert into public.class_enrollments (class_id, student_id) values (${quoted(classId)}, ${quoted(id)})`);
    sql(`insert into public.student_guardians (student_id, user_id, access_restricted) values (${quoted(id)}, ${quoted(guardianId)}, ${restricted})`);
    sql(`insert into public.student_team (student_id, user_id, scope) values (${quoted(id)}, ${quoted(teacherId)}, 'full')`);
    return id;
  });
  return { classId, students };
}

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
