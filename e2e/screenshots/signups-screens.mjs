// Screenshots of sign-ups and conferences: the "/signups" screen for staff, for a family in English
// and for a family in Arabic (right to left, stored translations), the new sheet form with a
// problem, and the conference form with its preview and with a problem, wide (1240×820) and
// narrow (420×800). Run it through with-throwaway-server; it writes full-page PNGs into the folder.
import { mkdirSync } from 'node:fs';
import { classWithFamilies } from '../browser/signups-setup.mjs';
import { addMember, addSchool, BASE, launchBrowser, openSignedIn, quoted, sql } from '../browser/harness.mjs';
import { fullPageShot } from './fullPageShot.mjs';

const outDir = process.argv[2] ?? '/tmp/velmora-signups';
mkdirSync(outDir, { recursive: true });
const SIZES = { wide: { width: 1240, height: 820 }, narrow: { width: 420, height: 800 } };

const orgId = addSchool('Maple Elementary');
const teacher = addMember(orgId, 'case_manager', 'Carmen Mendez');
const parent = addMember(orgId, 'guardian', 'Luis Ruiz');
const arabic = addMember(orgId, 'guardian', 'Amal Haddad');
sql(`update public.profiles set preferred_language = 'ar' where id = ${quoted(arabic.userId)}`);
const { classId, students } = classWithFamilies(orgId, teacher.userId, 'Room 12', [['Maya', 'Ruiz', parent.userId], ['Omar', 'Haddad', arabic.userId]]);

const sheet = sql(`insert into public.signup_sheets (class_id, title, description, event_at) values (${quoted(classId)}, 'Class party',
  'Our end-of-term party is in the classroom. Please bring food already cut up.', date_trunc('day', now()) + interval '9 days 9 hours') returning id`);
const items = ['Healthy snack', 'Drinks', 'Plates and napkins', 'Set-up and clean-up help'].map((label, position) =>
  sql(`insert into public.signup_items (sheet_id, label, needed, position) values (${quoted(sheet)}, ${quoted(label)}, ${[3, 2, 1, 2][position]}, ${position}) returning id`));
sql(`insert into public.signup_claims (item_id, user_id, quantity, student_id) values (${quoted(items[0])}, ${quoted(parent.userId)}, 2, ${quoted(students[0])})`);
sql(`insert into public.signup_claims (item_id, user_id, quantity, student_id) values (${quoted(items[2])}, ${quoted(arabic.userId)}, 1, ${quoted(students[1])})`);
sql(`update public.signup_items i set claimed = (select coalesce(sum(quantity), 0) from public.signup_claims c where c.item_id = i.id) where sheet_id = ${quoted(sheet)}`);
sql(`update public.signup_sheets set translations = ${quoted(JSON.stringify({ ar: {
  title: 'حفلة الصف', description: 'حفلة نهاية الفصل في غرفة الصف. يرجى إحضار الطعام مقطّعًا.',
  items: { [items[0]]: 'وجبة خفيفة صحية', [items[1]]: 'مشروبات', [items[2]]: 'أطباق ومناديل', [items[3]]: 'المساعدة في التحضير والتنظيف' } } }))} where id = ${quoted(sheet)}`);

const conference = sql(`insert into public.conferences (class_id, title, location, notes, translations) values (${quoted(classId)}, 'Parent–teacher conferences', 'Room 12',
  'We’ll talk about progress so far and goals for the year.', ${quoted(JSON.stringify({ ar: { title: 'لقاءات أولياء الأمور والمعلمين', notes: 'سنتحدث عن التقدم حتى الآن وأهداف العام.' } }))}) returning id`);
sql(`insert into public.meeting_slots (conference_id, starts_at, ends_at)
  select ${quoted(conference)}, d + (n * interval '15 minutes'), d + ((n + 1) * interval '15 minutes')
  from (select date_trunc('day', now()) + interval '2 days 15 hours' as d union all select date_trunc('day', now()) + interval '3 days 15 hours') days, generate_series(0, 3) n`);
sql(`update public.meeting_slots set booked_by = ${quoted(parent.userId)}, booked_at = now(), booked_student_id = ${quoted(students[0])}
  where id = (select id from public.meeting_slots where conference_id = ${quoted(conference)} order by starts_at offset 1 limit 1)`);

const browser = await launchBrowser();
let count = 0;
const shoot = async (page, name) => {
  await fullPageShot(page, outDir, name);
  count += 1;
};
const signedIn = async (email, viewport) => {
  const page = await (await browser.newContext({ viewport })).newPage();
  await openSignedIn(page, '/signups', email);
  return page;
};

try {
  for (const [size, viewport] of Object.entries(SIZES)) {
    const staff = await signedIn(teacher.email, viewport);
    await staff.getByText('1 of 8 times booked').waitFor({ timeout: 30_000 });
    await shoot(staff, `signups-staff-${size}`);

    await staff.goto(`${BASE}/signup/new`);
    await staff.getByRole('radio', { name: 'Field trip' }).click();
    await staff.getByLabel('How many').nth(1).fill('0');
    await staff.getByText('Each item needs how many are needed (1 or more).').waitFor();
    await shoot(staff, `signup-form-problem-${size}`);

    await staff.goto(`${BASE}/conference/new`);
    await staff.getByText('8 times', { exact: true }).waitFor();
    await shoot(staff, `conference-form-preview-${size}`);
    await staff.getByRole('radio', { name: '10 min' }).first().click();
    for (let day = 2; day <= 7; day += 1) await staff.getByRole('button', { name: 'Add another day' }).click();
    await staff.getByText('That’s 84 times. Open up to 80 at once.').waitFor();
    await shoot(staff, `conference-form-problem-${size}`);
    await staff.context().close();

    for (const [who, person, ready] of [['family-en', parent, 'Your time'], ['family-ar', arabic, 'حفلة الصف']]) {
      const family = await signedIn(person.email, viewport);
      await family.getByText(ready, { exact: true }).first().waitFor({ timeout: 30_000 });
      await shoot(family, `signups-${who}-${size}`);
      await family.context().close();
    }
  }
} finally {
  await browser.close();
}
console.log(`${count} screenshots in ${outDir}`);
