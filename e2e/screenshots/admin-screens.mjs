// Screenshots of the administration home, the staff screen (invite panel, invites ready, editor),
// the schools screen with its form, and the More screen as a district administrator, a case
// manager and a family member in Arabic, wide (1240×820) and narrow (420×800). Run it through
// admin-screens (the wrapper starts a throwaway server); it writes PNGs into the given folder.
import { mkdirSync } from 'node:fs';
import { textsIn } from '../browser/a11y.mjs';
import { addMember, BASE, launchBrowser, quoted, sql, uniqueEmail } from '../browser/harness.mjs';
import { fullPageShot } from './fullPageShot.mjs';
import { signedInPage } from './signedInPage.mjs';

const outDir = process.argv[2] ?? '/tmp/velmora-admin';
mkdirSync(outDir, { recursive: true });
const SIZES = { wide: { width: 1240, height: 820 }, narrow: { width: 420, height: 800 } };

const orgId = sql(`insert into public.organizations (kind, name, email_domains) values ('district', 'Lincoln District', '{lincoln.k12.org}') returning id`);
const north = sql(`insert into public.schools (org_id, name, time_zone) values (${quoted(orgId)}, 'North Elementary', 'America/Chicago') returning id`);
sql(`insert into public.schools (org_id, name, time_zone) values (${quoted(orgId)}, 'Harbor High', 'America/Anchorage')`);
const boss = addMember(orgId, 'district_admin', 'Dana Boss');
const cm = addMember(orgId, 'case_manager', 'Ana Ruiz');
const teacher = addMember(orgId, 'gen_ed_teacher', 'Tess Teacher');
// A very long sign-in address, to show that it wraps inside the profile card.
const parent = addMember(orgId, 'guardian', 'Hala Family', `hala.family.guardian.of.sami.family.${Date.now()}@families.north-elementary.lincoln-district.k12.org`);
sql(`update public.memberships set school_id = ${quoted(north)} where user_id in (${quoted(cm.userId)}, ${quoted(teacher.userId)})`);
sql(`update public.profiles set preferred_language = 'ar' where id = ${quoted(parent.userId)}`);
const studentId = sql(`insert into public.students (org_id, first_name, last_name) values (${quoted(orgId)}, 'Sami', 'Family') returning id`);
sql(`insert into public.student_guardians (student_id, user_id) values (${quoted(studentId)}, ${quoted(parent.userId)})`);
sql(`insert into public.invites (org_id, role, school_id, email) values (${quoted(orgId)}, 'para', ${quoted(north)}, ${quoted(uniqueEmail('para'))})`);

const browser = await launchBrowser();
const signedIn = (size, who, locale = 'en') => signedInPage(browser, who.email, { viewport: SIZES[size], locale });
const shoot = (page, name) => fullPageShot(page, outDir, name);

try {
  for (const size of Object.keys(SIZES)) {
    const page = await signedIn(size, boss);
    await page.getByRole('heading', { name: 'Get set up' }).waitFor();
    await shoot(page, `admin-home-${size}`);
    await page.goto(`${BASE}/staff`);
    await page.getByRole('button', { name: 'Invite staff' }).click();
    await page.getByLabel('Email addresses').fill(`${uniqueEmail('new')}\nsomeone@gmail.com`);
    await shoot(page, `staff-panel-${size}`);
    await page.getByRole('button', { name: 'Invite 2 people' }).click();
    await page.getByRole('heading', { name: 'Invites ready' }).waitFor();
    await shoot(page, `staff-invites-ready-${size}`);
    await page.getByRole('button', { name: 'Done' }).click();
    await page.getByRole('button', { name: /^Tess Teacher/ }).click();
    await shoot(page, `staff-editor-${size}`);
    await page.goto(`${BASE}/schools`);
    await page.getByRole('button', { name: 'Add school' }).click();
    await shoot(page, `schools-form-${size}`);
    await page.goto(`${BASE}/more`);
    await page.getByRole('heading', { name: 'Staff email domains' }).waitFor();
    await shoot(page, `more-district-admin-${size}`);
    const cmPage = await signedIn(size, cm);
    await cmPage.goto(`${BASE}/more`);
    await cmPage.getByRole('heading', { name: 'School hours' }).waitFor();
    await shoot(cmPage, `more-case-manager-${size}`);
    const family = await signedIn(size, parent, 'ar');
    await family.goto(`${BASE}/more`);
    await family.getByRole('heading', { name: textsIn('ar')('Photo permission') }).waitFor();
    await shoot(family, `more-family-ar-${size}`);
  }
} finally {
  await browser.close();
}
