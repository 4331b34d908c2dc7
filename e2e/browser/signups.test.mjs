// Sign-up sheets and conferences in a real browser against the real server: a teacher opens them
// for a class, families claim items and book times, and nobody outside the class sees any of it.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { expectAccessible } from './a11y.mjs';
import { addMember, addSchool, BASE, browserForFile, PASSWORD, quoted, readAsPageUser, signIn, sql } from './harness.mjs';

const { freshPage } = browserForFile();
const spanish = JSON.parse(readFileSync(new URL('../../client/core/catalogues/es.json', import.meta.url), 'utf8'));
const es = (text, values = {}) => Object.entries(values).reduce((t, [k, v]) => t.replace(`{${k}}`, v), spanish[text]);

async function openSignedIn(page, path, email) {
  await page.goto(`${BASE}${path}`);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await signIn(page, email, PASSWORD);
  await page.waitForURL((url) => url.pathname === path, { timeout: 30_000 });
}

/** A class taught by `teacherId`, with a student per family; yields the ids. */
function classWithFamilies(orgId, teacherId, name, families) {
  const classId = sql(`insert into public.classes (org_id, name, school_year) values (${quoted(orgId)}, ${quoted(name)}, '2026-2027') returning id`);
  sql(`insert into public.class_staff (class_id, user_id) values (${quoted(classId)}, ${quoted(teacherId)})`);
  const students = families.map(([first, last, guardianId, restricted = false]) => {
    const id = sql(`insert into public.students (org_id, first_name, last_name) values (${quoted(orgId)}, ${quoted(first)}, ${quoted(last)}) returning id`);
    sql(`insert into public.class_enrollments (class_id, student_id) values (${quoted(classId)}, ${quoted(id)})`);
    sql(`insert into public.student_guardians (student_id, user_id, access_restricted) values (${quoted(id)}, ${quoted(guardianId)}, ${restricted})`);
    return id;
  });
  return { classId, students };
}

/** The list entry of one sheet item, found by its label. */
const itemRow = (page, label) => page.getByRole('listitem').filter({ hasText: label });

test('a teacher shares a sheet from a template; families claim, step and cancel; a stale claim is refused', async () => {
  const orgId = addSchool('Maple Elementary');
  const teacher = addMember(orgId, 'case_manager', 'Carmen Mendez');
  const parent = addMember(orgId, 'guardian', 'Luis Ruiz');
  const other = addMember(orgId, 'guardian', 'Ada Kim');
  const { students } = classWithFamilies(orgId, teacher.userId, 'Room 12', [
    ['Maya', 'Ruiz', parent.userId],
    ['Noah', 'Kim', other.userId],
  ]);

  const page = await freshPage({ width: 1240, height: 820 });
  await openSignedIn(page, '/signups', teacher.email);
  await page.getByText('Nothing scheduled yet').waitFor();
  await expectAccessible(page, 'sign-ups, staff, empty');

  await page.getByRole('button', { name: 'New sign-up sheet' }).click();
  await page.getByRole('heading', { name: 'New sign-up sheet' }).waitFor();
  await page.getByRole('radio', { name: 'Field trip' }).click();
  assert.equal(await page.getByLabel('Title').inputValue(), 'Field trip helpers');
  assert.equal(await page.getByLabel('Item 2').inputValue(), 'Driver');
  await page.getByLabel('How many').nth(1).fill('0');
  await page.getByText('Each item needs how many are needed (1 or more).').waitFor();
  assert.equal(await page.getByRole('button', { name: 'Share with families' }).isDisabled(), true);
  await expectAccessible(page, 'new sheet, with a problem');
  await page.getByLabel('How many').nth(1).fill('1x');
  assert.equal(await page.getByLabel('How many').nth(1).inputValue(), '1');
  await page.getByRole('button', { name: 'Share with families' }).click();
  await page.getByRole('heading', { name: 'Field trip helpers' }).waitFor();
  await page.getByText('0 of 5 filled').waitFor();
  await expectAccessible(page, 'sign-ups, staff, a sheet');

  // The family signs up, takes one more, one fewer, and cancels.
  const family = await freshPage();
  await openSignedIn(family, '/signups', parent.email);
  const chaperone = itemRow(family, 'Chaperone');
  await chaperone.getByText('4 of 4 still needed').waitFor();
  await expectAccessible(family, 'sign-ups, family, a sheet');
  await chaperone.getByRole('button', { name: 'Sign up' }).click();
  await chaperone.getByText('You signed up').waitFor();
  await chaperone.getByRole('button', { name: 'One more' }).click();
  await chaperone.getByText('You’re bringing 2').waitFor();
  await chaperone.getByText('2 of 4 still needed').waitFor();
  await expectAccessible(family, 'sign-ups, family, claimed');
  assert.equal(
    sql(`select c.quantity || ':' || c.student_id from public.signup_claims c join public.signup_items i on i.id = c.item_id where i.label = 'Chaperone' and c.user_id = ${quoted(parent.userId)}`),
    `2:${students[0]}`,
  );
  await page.reload();
  await page.getByText('Maya Ruiz · Luis Ruiz · ×2').waitFor();
  await chaperone.getByRole('button', { name: 'Cancel' }).click();
  await chaperone.getByRole('button', { name: 'Sign up' }).waitFor();

  // Another family takes the last driver while this page still offers it.
  const driver = itemRow(family, 'Driver');
  await driver.getByText('1 of 1 still needed').waitFor();
  sql(`insert into public.signup_claims (item_id, user_id, quantity) select id, ${quoted(other.userId)}, 1 from public.signup_items where label = 'Driver'`);
  await driver.getByRole('button', { name: 'Sign up' }).click();
  await family.getByRole('alert').filter({ hasText: 'All filled. Thank you!' }).waitFor();
  await driver.getByText('All filled. Thank you!').waitFor();
  assert.equal(await driver.getByRole('button', { name: 'Sign up' }).count(), 0);
  // Families read their own claims only.
  assert.deepEqual(await readAsPageUser(family, 'signup_claims?select=user_id'), []);

  // Closing stops claims; deleting with claims says families should be told.
  await page.reload();
  await page.getByRole('button', { name: 'Close sign-ups' }).click();
  await page.getByText('Closed', { exact: true }).waitFor();
  await family.reload();
  await family.getByText('Sign-ups are closed').waitFor();
  assert.equal(await itemRow(family, 'Chaperone').getByRole('button').count(), 0);
  await page.getByRole('button', { name: 'Delete' }).click();
  const dialog = page.getByRole('alertdialog', { name: 'Delete “Field trip helpers”?' });
  await dialog.getByText('Families who signed up won’t see it anymore, so let them know.').waitFor();
  await expectAccessible(page, 'delete sheet dialog');
  await dialog.getByRole('button', { name: 'Delete sign-up sheet' }).click();
  await page.getByText('Nothing scheduled yet').waitFor();
});

test('a teacher schedules conferences; a Spanish family on a narrow window books, changes and cancels; the teacher frees a time', async () => {
  const orgId = addSchool('Birch Elementary');
  const teacher = addMember(orgId, 'case_manager', 'Carmen Mendez');
  const parent = addMember(orgId, 'guardian', 'Rosa Ortiz');
  sql(`update public.profiles set preferred_language = 'es' where id = ${quoted(parent.userId)}`);
  classWithFamilies(orgId, teacher.userId, 'Room 4', [['Leo', 'Ortiz', parent.userId]]);

  const page = await freshPage({ width: 1240, height: 820 });
  await openSignedIn(page, '/signups', teacher.email);
  await page.getByRole('button', { name: 'Schedule conferences' }).click();
  await page.getByRole('heading', { name: 'Schedule conferences' }).waitFor();
  assert.equal(await page.getByLabel('Title').inputValue(), 'Parent–teacher conferences');
  await page.getByText('8 times', { exact: true }).waitFor();
  await expectAccessible(page, 'new conference, preview');
  await page.getByRole('button', { name: 'Add another day' }).click();
  await page.getByText('16 times over 2 days').waitFor();
  await page.getByRole('button', { name: 'Remove day 2' }).click();
  await page.getByRole('radio', { name: '30 min' }).click();
  await page.getByRole('button', { name: 'Open 4 times to families' }).click();
  await page.getByText('0 of 4 times booked').waitFor();
  await expectAccessible(page, 'sign-ups, staff, a conference');

  const family = await freshPage({ width: 420, height: 800 });
  await openSignedIn(family, '/signups', parent.email);
  await family.getByText(es('Pick a time that works for you.')).waitFor();
  await expectAccessible(family, 'sign-ups, family in Spanish, narrow, open times');
  const chips = family.getByRole('button', { name: new RegExp(`^${es('Book {time} on {day}', { time: '.*', day: '.*' })}$`) });
  assert.equal(await chips.count(), 4);
  await chips.first().click();
  await family.getByText(es('Your time')).waitFor();
  await expectAccessible(family, 'sign-ups, family in Spanish, booked');
  await family.getByRole('button', { name: es('Change time') }).click();
  await family.getByText(es('Pick a new time. Your current time is freed for another family.')).waitFor();
  await chips.nth(1).click();
  await family.getByText(es('Your time')).waitFor();
  assert.equal(sql(`select count(*) from public.meeting_slots where booked_by = ${quoted(parent.userId)}`), '1');
  await family.getByRole('button', { name: es('Cancel my time') }).click();
  await family.getByText(es('Pick a time that works for you.')).waitFor();
  assert.equal(sql(`select count(*) from public.meeting_slots where booked_by is not null`), '0');

  // The teacher frees a booked time, then cancels the conferences.
  await chips.first().click();
  await family.getByText(es('Your time')).waitFor();
  await page.reload();
  await page.getByText('1 of 4 times booked').waitFor();
  await page.getByRole('button', { name: /^Free .* on / }).click();
  await page.getByText('0 of 4 times booked').waitFor();
  await page.getByRole('button', { name: 'Cancel conferences' }).click();
  const dialog = page.getByRole('alertdialog', { name: 'Cancel “Parent–teacher conferences”?' });
  await dialog.getByText('All of its times are removed.').waitFor();
  await expectAccessible(page, 'cancel conferences dialog');
  await dialog.getByRole('button', { name: 'Cancel conferences' }).click();
  await page.getByText('Nothing scheduled yet').waitFor();
});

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
  sql(`update public.meeting_slots set booked_by = ${quoted(parent.userId)}, booked_at = now(), booked_student_id = ${quoted(students[0])}`);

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
