// The students roster and record in a real browser against the real server: who adds students,
// connects a family with a join code and limits that family's access, and who sees what.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { expectAccessible, NARROW, textsIn, WIDE } from './a11y.mjs';
import { addMember, addSchool, BASE, browserForFile, createUser, openSignedIn, PASSWORD, quoted, readAsPageUser, signIn, sql, uniqueEmail } from './harness.mjs';

const { freshPage } = browserForFile();

/** Opens a path signed out, signs in on the way and waits for the path to open. */
/** A student put straight into the database, with team rows for the given members. */
function addStudent(orgId, first, last, team = []) {
  const id = sql(`insert into public.students (org_id, first_name, last_name) values (${quoted(orgId)}, ${quoted(first)}, ${quoted(last)}) returning id`);
  for (const [userId, scope] of team) {
    sql(`insert into public.student_team (student_id, user_id, scope) values (${quoted(id)}, ${quoted(userId)}, ${quoted(scope)})`);
  }
  return id;
}

const confirmDialog = (page, title) => page.getByRole('alertdialog', { name: title });

test('a case manager builds a roster and connects a family, whose access ends when restricted', async () => {
  const orgId = addSchool('Cedar Creek Elementary');
  const manager = addMember(orgId, 'case_manager', 'Carmen Mendez');
  const page = await freshPage(WIDE);
  await openSignedIn(page, '/students', manager.email);
  await page.getByText('Your roster is empty').waitFor();
  await expectAccessible(page, 'roster, empty');

  // The first student creates the first class; "Save & add another" keeps the class and clears
  // everything else.
  await page.getByRole('button', { name: 'Add your first student' }).click();
  await page.getByRole('heading', { name: 'Add a student' }).waitFor();
  await page.getByRole('button', { name: 'Save student' }).click();
  await page.getByLabel('First name').and(page.locator('[aria-invalid="true"]')).waitFor();
  await expectAccessible(page, 'add a student, names missing');
  await page.getByLabel('Class name').fill('Room 12 Resource');
  await page.getByLabel('First name').fill('Maya');
  await page.getByLabel('Last name').fill('Ruiz');
  await page.getByLabel('Grade (optional)').fill('3');
  await page.getByRole('radio', { name: 'Consent given' }).click();
  await page.getByRole('button', { name: 'Save & add another' }).click();
  await page.getByLabel('First name').and(page.locator('[value=""]')).waitFor();
  assert.equal(await page.getByLabel('Grade (optional)').inputValue(), '');
  assert.equal(await page.getByRole('radio', { name: 'Not sure yet' }).getAttribute('aria-checked'), 'true');
  // The class now exists, so no class field is offered any more.
  assert.equal(await page.getByLabel('Class name').count(), 0);
  await page.getByLabel('First name').fill('Noah');
  await page.getByLabel('Last name').fill('Kim');
  await page.getByRole('button', { name: 'Save student' }).click();
  await page.getByRole('heading', { name: 'Noah Kim' }).waitFor();
  await expectAccessible(page, 'student record, no family yet');
  assert.equal(
    sql(`select c.name || '|' || count(e.*) from public.classes c join public.class_enrollments e on e.class_id = c.id
         where c.org_id = ${quoted(orgId)} group by c.name`),
    'Room 12 Resource|2',
  );

  await page.goto(`${BASE}/students`);
  const maya = page.getByRole('button', { name: /Maya Ruiz/ });
  await maya.waitFor();
  assert.match(await maya.innerText(), /Grade 3 · No family connected yet/);
  await expectAccessible(page, 'roster, two students');
  await maya.click();
  await page.getByRole('heading', { name: 'Maya Ruiz' }).waitFor();
  await page.getByRole('button', { name: 'Invite a family member' }).click();
  const share = page.getByText(/^Share this code with Maya’s parent or guardian\./);
  await share.waitFor();
  const code = (await page.locator('body').innerText()).match(/\b[A-Z0-9]{8}\b/)[0];
  await expectAccessible(page, 'student record, join code shown');

  // The family member, who reads Spanish on a narrow window, joins with that code and sees only
  // their own child.
  const parentEmail = uniqueEmail('parent');
  createUser(parentEmail, PASSWORD, { full_name: 'Luis Ruiz', intended_role: 'family', preferred_language: 'es' });
  const family = await freshPage(NARROW);
  await family.goto(`${BASE}/join?code=${code}`);
  await family.getByRole('button', { name: 'I already have an account' }).click();
  await signIn(family, parentEmail, PASSWORD);
  await family.getByRole('heading', { name: textsIn('es')('Class updates') }).waitFor({ timeout: 30_000 });
  await expectAccessible(family, 'home, family (es, narrow)');
  assert.deepEqual(await readAsPageUser(family, 'students?select=first_name'), [{ first_name: 'Maya' }]);

  // The case manager restricts that family member, who then sees nothing of the child.
  await page.reload();
  await page.getByText('Luis Ruiz').waitFor();
  await page.getByRole('button', { name: 'Restrict Luis Ruiz’s access' }).click();
  await confirmDialog(page, 'Restrict access').waitFor();
  await expectAccessible(page, 'restrict access dialog open');
  await confirmDialog(page, 'Restrict access').getByRole('button', { name: 'Restrict', exact: true }).click();
  await page.getByText('Access restricted').waitFor();
  await expectAccessible(page, 'student record, family member restricted');
  await page.getByText('A family member has restricted access').waitFor();
  assert.deepEqual(await readAsPageUser(family, 'students?select=first_name'), []);
});

test('a teacher who is not on the team cannot open the record', async () => {
  const orgId = addSchool('Birch Hill School');
  const manager = addMember(orgId, 'case_manager', 'Carmen Mendez');
  const teacher = addMember(orgId, 'gen_ed_teacher', 'Tom Baker');
  const studentId = addStudent(orgId, 'Ana', 'Lopez', [[manager.userId, 'full']]);
  const page = await freshPage(NARROW, { colorScheme: 'dark' });
  await openSignedIn(page, `/student/${studentId}`, teacher.email);
  await page.getByText('This student isn’t available.').waitFor();
  await expectAccessible(page, 'student record, not available (narrow, dark)');
});

test('a coordinator adds a colleague to the team with a scope', async () => {
  const orgId = addSchool('Aspen Middle');
  const coordinator = addMember(orgId, 'sped_coordinator', 'Cora Diaz');
  addMember(orgId, 'service_provider', 'Priya Shah');
  const studentId = addStudent(orgId, 'Eli', 'Stone');
  const page = await freshPage(NARROW);
  await openSignedIn(page, `/student/${studentId}`, coordinator.email);
  await page.getByRole('heading', { name: 'Eli Stone' }).waitFor();
  await page.getByRole('button', { name: 'Add a colleague to the team' }).click();
  await page.getByRole('radio', { name: /Priya Shah/ }).waitFor();
  await expectAccessible(page, 'student record, adding to the team (narrow)');
  await page.getByRole('radio', { name: /Priya Shah/ }).click();
  await page.getByRole('radio', { name: 'Services' }).click();
  await page.getByRole('button', { name: 'Add to team' }).click();
  await page.getByRole('button', { name: 'Add a colleague to the team' }).waitFor();
  await page.getByText('Priya Shah').waitFor();
  assert.equal(
    sql(`select t.scope from public.student_team t join public.profiles p on p.id = t.user_id
         where t.student_id = ${quoted(studentId)} and p.full_name = 'Priya Shah'`),
    'services',
  );
});

test('a student removed from the roster can be restored (Arabic, dark)', async () => {
  const orgId = addSchool('Willow Creek School');
  const email = uniqueEmail('case_manager');
  const managerId = createUser(email, PASSWORD, { full_name: 'Carmen Mendez', preferred_language: 'ar' });
  sql(`insert into public.memberships (org_id, user_id, role) values (${quoted(orgId)}, ${quoted(managerId)}, 'case_manager')`);
  const studentId = addStudent(orgId, 'Maya', 'Ruiz', [[managerId, 'full']]);
  const page = await freshPage(WIDE, { colorScheme: 'dark' });
  await openSignedIn(page, `/student/${studentId}`, email);
  await page.getByRole('button', { name: 'Remove Maya Ruiz from the roster' }).click();
  const remove = confirmDialog(page, 'Remove Maya Ruiz from your roster?');
  await remove.waitFor();
  assert.equal(await page.locator('html').getAttribute('dir'), 'rtl');
  await expectAccessible(page, 'remove student dialog open (ar, dark)');
  await remove.getByRole('button', { name: 'Remove student' }).click();
  await page.waitForURL((url) => url.pathname === '/students');
  await page.getByText('Your roster is empty').waitFor();

  await page.getByRole('button', { name: 'Show 1' }).click();
  await page.getByRole('button', { name: 'Restore Maya Ruiz' }).waitFor();
  await expectAccessible(page, 'roster, empty, removed students shown (ar, dark)');
  await page.getByRole('button', { name: 'Restore Maya Ruiz' }).click();
  await confirmDialog(page, 'Restore Maya Ruiz?').waitFor();
  await expectAccessible(page, 'restore student dialog open (ar, dark)');
  await confirmDialog(page, 'Restore Maya Ruiz?').getByRole('button', { name: 'Restore student' }).click();
  await page.getByRole('button', { name: /Maya Ruiz/ }).waitFor();
  assert.equal(sql(`select archived_at is null from public.students where id = ${quoted(studentId)}`), 't');
});
