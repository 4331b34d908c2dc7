// Screenshots of the students screen, the "Add a student" panel and a student record, wide
// (1240×820) and narrow (420×800), in Debian's Chromium. A case manager adds students through
// the panel; families, a second class, a colleague and a removed student are then set up on the
// server's cluster, so every part of the screens shows. Run it through students-screens (the
// wrapper starts a throwaway server); it writes full-page PNGs into the given folder.
import { mkdirSync } from 'node:fs';
import { addMember, addSchool, BASE, launchBrowser, quoted, signIn, sql } from '../browser/harness.mjs';
import { fullPageShot } from './fullPageShot.mjs';

const outDir = process.argv[2] ?? '/tmp/velmora-students';
mkdirSync(outDir, { recursive: true });
const SIZES = {
  wide: { width: 1240, height: 820 },
  narrow: { width: 420, height: 800 },
};

const orgId = addSchool('Lincoln Elementary');
const teacher = addMember(orgId, 'case_manager', 'Ana Ruiz');
addMember(orgId, 'service_provider', 'Ben Cole');
addMember(orgId, 'para', 'Cy Dunn');
const father = addMember(orgId, 'guardian', 'Luis Ruiz');
const mother = addMember(orgId, 'guardian', 'Rosa Ruiz');

const browser = await launchBrowser();
let count = 0;

async function signedInPage(size) {
  const page = await (await browser.newContext({ viewport: SIZES[size] })).newPage();
  await page.goto(`${BASE}/sign-in`);
  await signIn(page, teacher.email);
  await page.getByRole('navigation', { name: 'Main' }).waitFor({ timeout: 30_000 });
  return page;
}

async function shoot(page, name) {
  await fullPageShot(page, outDir, name);
  count += 1;
}

async function addStudent(page, { first, last, preferred, grade, consent }, button) {
  await page.getByLabel('First name').fill(first);
  await page.getByLabel('Last name').fill(last);
  if (preferred) await page.getByLabel('Preferred name (optional)').fill(preferred);
  if (grade) await page.getByLabel('Grade (optional)').fill(grade);
  await page.getByRole('radiogroup', { name: 'Photo consent' }).getByRole('radio', { name: consent }).click();
  await page.getByRole('button', { name: button }).click();
}

try {
  // The first visit: no class yet, so the panel asks for the first class's name.
  for (const size of Object.keys(SIZES)) {
    const page = await signedInPage(size);
    await page.goto(`${BASE}/students`);
    await page.getByRole('heading', { name: 'Your roster is empty' }).waitFor();
    await shoot(page, `students-empty-${size}`);
    await page.goto(`${BASE}/student/new`);
    await page.getByLabel('Class name').waitFor();
    await shoot(page, `add-first-class-${size}`);
    await page.context().close();
  }

  const page = await signedInPage('wide');
  await page.goto(`${BASE}/student/new`);
  await page.getByLabel('Class name').fill('Room 12 Resource');
  await addStudent(
    page,
    {
      first: 'Mariana',
      last: 'Ruiz',
      preferred: 'Maya',
      grade: '3',
      consent: 'Consent given',
    },
    'Save & add another',
  );
  await page.getByLabel('Class name').waitFor({ state: 'detached' });
  await addStudent(page, { first: 'Leo', last: 'Tran', grade: 'K', consent: 'No consent' }, 'Save & add another');
  await page.getByLabel('First name').and(page.locator('[value=""]')).waitFor();
  await addStudent(page, { first: 'Ava', last: 'Chen', consent: 'Not sure yet' }, 'Save & add another');
  await page.getByLabel('First name').and(page.locator('[value=""]')).waitFor();
  await addStudent(page, { first: 'Sam', last: 'Okafor', grade: '2', consent: 'Consent given' }, 'Save student');
  await page.getByRole('heading', { name: 'Sam Okafor' }).waitFor();
  await page.context().close();

  // Families, a second class, a colleague on Maya's team and a removed student.
  const maya = sql(`select id from public.students where first_name = 'Mariana'`);
  sql(`insert into public.student_guardians (student_id, user_id, relationship, access_restricted) values
       (${quoted(maya)}, ${quoted(father.userId)}, 'father', false), (${quoted(maya)}, ${quoted(mother.userId)}, 'mother', true)`);
  sql(`insert into public.student_guardians (student_id, user_id, relationship)
       select id, ${quoted(mother.userId)}, 'mother' from public.students where first_name = 'Leo'`);
  sql(`with c as (insert into public.classes (org_id, name, school_year) values (${quoted(orgId)}, 'Room 14 Reading', '2026-2027') returning id)
       insert into public.class_enrollments (class_id, student_id) select c.id, ${quoted(maya)} from c`);
  sql(
    `insert into public.class_staff (class_id, user_id) select id, ${quoted(teacher.userId)} from public.classes where name = 'Room 14 Reading'`,
  );
  sql(`insert into public.student_team (student_id, user_id, scope)
       select ${quoted(maya)}, user_id, 'services' from public.memberships m join public.profiles p on p.id = m.user_id where p.full_name = 'Ben Cole'`);
  sql(`update public.students set archived_at = now() where first_name = 'Sam'`);

  for (const size of Object.keys(SIZES)) {
    const shotPage = await signedInPage(size);
    await shotPage.goto(`${BASE}/students`);
    await shotPage.getByText('3 on your roster').waitFor();
    await shotPage.getByRole('button', { name: 'Show 1' }).click();
    await shoot(shotPage, `students-${size}`);
    await shotPage.goto(`${BASE}/student/new`);
    await shotPage.getByRole('radiogroup', { name: 'Class' }).waitFor();
    await shotPage.getByRole('button', { name: 'Save student' }).click();
    await shoot(shotPage, `add-checked-${size}`);
    await shotPage.goto(`${BASE}/student/${maya}`);
    await shotPage.getByRole('heading', { name: 'Maya Ruiz' }).waitFor();
    await shotPage.getByRole('button', { name: 'Invite a family member' }).click();
    await shotPage.getByText('Copy code').waitFor();
    await shotPage.getByRole('button', { name: 'Add a colleague to the team' }).click();
    await shotPage.getByRole('radio', { name: /^Cy Dunn/ }).click();
    await shoot(shotPage, `record-${size}`);
    await shotPage.getByRole('button', { name: 'Remove Maya Ruiz from the roster' }).click();
    await shoot(shotPage, `record-confirm-${size}`);
    await shotPage.context().close();
  }

  // Removing from the roster leaves the record for the roster, where the student is now removed.
  const last = await signedInPage('wide');
  await last.goto(`${BASE}/student/${maya}`);
  await last.getByRole('button', { name: 'Remove Maya Ruiz from the roster' }).click();
  await last.getByRole('button', { name: 'Remove student' }).click();
  await last.getByRole('button', { name: 'Show 2' }).waitFor({ timeout: 15_000 });
  if (new URL(last.url()).pathname !== '/students') throw new Error(`after removal: ${last.url()}`);
} finally {
  await browser.close();
}
console.log(`${count} screenshots in ${outDir}`);
