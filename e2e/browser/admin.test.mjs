// Administration and settings: a district administrator sets up schools, staff domains and
// invites, pauses and restores a teacher; staff and families of the workspace get no staff
// address or overview; a family member in Arabic on a narrow dark window downloads their data
// and deletes their account; a classroom teacher joins a district from More, changes language,
// appearance and school hours, switches workspaces and deletes their account with the classroom.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { NARROW, WIDE, expectAccessible, textsIn } from './a11y.mjs';
import { openSignedIn } from './signups-setup.mjs';
import { BASE, PASSWORD, addMember, browserForFile, createUser, mailedLink, quoted, readAsPageUser, signIn, sql, uniqueEmail } from './harness.mjs';

const { freshPage } = browserForFile();

function district(name) {
  const orgId = sql(`insert into public.organizations (kind, name, email_domains) values ('district', ${quoted(name)}, '{lincoln.k12.org}') returning id`);
  const schoolId = sql(`insert into public.schools (org_id, name, time_zone) values (${quoted(orgId)}, 'North Elementary', 'America/Chicago') returning id`);
  return { orgId, schoolId };
}

const DEFAULT_AUTO_REPLY = readFileSync(new URL('../../client/communication/messages/autoReply.ts', import.meta.url), 'utf8')
  .match(/DEFAULT_AUTO_REPLY =\s*"([^"]+)"/)[1];
const KEY = JSON.parse(readFileSync(new URL('../../config/local.json', import.meta.url), 'utf8')).publishable_key;

/** Calls a remote procedure as the user signed in on the page. */
async function rpcAsPageUser(page, name, args) {
  return page.evaluate(
    async ({ base, key, name, args }) => {
      const stored = Object.keys(localStorage).find((k) => k.endsWith('auth-token'));
      const { access_token: token } = JSON.parse(localStorage.getItem(stored));
      const response = await fetch(`${base}/rest/v1/rpc/${name}`, {
        method: 'POST',
        headers: { 'content-type': 'application/json', authorization: `Bearer ${token}`, apikey: key },
        body: JSON.stringify(args),
      });
      return { status: response.status, body: await response.json() };
    },
    { base: BASE, key: KEY, name, args },
  );
}

/** Signs in on the open sign-in form in the page's language. */
async function signInAs(page, t, email) {
  await page.getByLabel(t('Email')).fill(email);
  await page.getByLabel(t('Password'), { exact: true }).fill(PASSWORD);
  await page.getByRole('button', { name: t('Sign in'), exact: true }).click();
}

test('a district administrator adds a school, sets domains, invites staff and pauses a teacher', async () => {
  const { orgId, schoolId } = district('Lincoln District');
  const boss = addMember(orgId, 'district_admin', 'Dana Boss');
  const teacher = addMember(orgId, 'gen_ed_teacher', 'Tess Teacher');
  sql(`update public.memberships set school_id = ${quoted(schoolId)} where user_id = ${quoted(teacher.userId)}`);

  const page = await freshPage(WIDE, { permissions: ['clipboard-read', 'clipboard-write'] });
  await openSignedIn(page, '/', boss.email);
  await page.getByRole('heading', { name: 'Get set up' }).waitFor();
  await page.getByText('North Elementary').waitFor();
  await expectAccessible(page, 'admin home');

  // A school, in Mountain time.
  await page.goto(`${BASE}/schools`);
  await page.getByRole('button', { name: 'Add school' }).click();
  await page.getByLabel('School name').fill('  South Middle ');
  await page.getByRole('radio', { name: 'Mountain' }).click();
  await expectAccessible(page, 'schools, form open');
  await page.getByRole('button', { name: 'Add school' }).click();
  await page.getByText('Mountain time').waitFor();
  assert.equal(sql(`select time_zone from public.schools where name = 'South Middle'`), 'America/Denver');

  // Staff domains: a personal provider is refused, then a school domain saved.
  await page.goto(`${BASE}/more`);
  const domains = page.getByLabel('Domains');
  await domains.fill('lincoln.k12.org, gmail.com');
  const domainCard = page
    .locator('div')
    .filter({ has: page.getByRole('heading', { name: 'Staff email domains' }) })
    .filter({ has: page.getByRole('button', { name: 'Save' }) })
    .last();
  await domainCard.getByRole('button', { name: 'Save' }).click();
  await page.getByText(/Personal email providers aren.t allowed: gmail.com/).waitFor();
  await expectAccessible(page, 'more, district admin, domain refused');
  await domains.fill('lincoln.k12.org; @North.Lincoln.k12.org');
  await domainCard.getByRole('button', { name: 'Save' }).click();
  await domainCard.getByText('Saved').waitFor();
  assert.equal(sql(`select array_to_string(email_domains, ',') from public.organizations where id = ${quoted(orgId)}`), 'lincoln.k12.org,north.lincoln.k12.org');

  // A mixed batch: one invited and mailed, one outside the domains, the teacher already on staff.
  const invitee = uniqueEmail('newhire');
  await page.goto(`${BASE}/staff`);
  await page.getByRole('button', { name: 'Invite staff' }).click();
  await page.getByLabel('Email addresses').fill(`${invitee}\nsomeone@gmail.com; ${teacher.email}`);
  await page.getByRole('radio', { name: 'District-wide' }).click();
  await expectAccessible(page, 'staff, invite panel');
  await page.getByRole('button', { name: 'Invite 3 people' }).click();
  await page.getByRole('heading', { name: 'Invites ready' }).waitFor();
  await page.getByText('Already on staff').waitFor();
  await page.getByText('Not a school email address here').waitFor();
  await page.getByText(/^[A-Z0-9]{8} · emailed$/).waitFor();
  await expectAccessible(page, 'staff, invites ready');
  const link = await mailedLink(page, invitee);
  assert.match(link, /\/join\?code=[A-Z0-9]{8}$/);
  await page.getByRole('button', { name: 'Copy all links' }).click();
  await page.getByRole('button', { name: 'Copied' }).waitFor();
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  const code = link.split('code=')[1];
  assert.equal(copied, `${invitee}: ${link} (code ${code})`, 'only the invited address, with its link and code');
  await page.getByRole('button', { name: 'Done' }).click();
  await page.getByRole('heading', { name: 'Waiting to join' }).waitFor();
  await page.getByText(invitee).waitFor();

  // The invited person signs up from the link and is listed as staff.
  createUser(invitee, PASSWORD, { full_name: 'Nia Newhire' });
  const joiner = await freshPage(WIDE);
  await joiner.goto(link);
  await joiner.getByRole('button', { name: 'I already have an account' }).click();
  await signIn(joiner, invitee);
  await joiner.waitForFunction(() => !location.pathname.startsWith('/sign-in'), null, { timeout: 30_000 });
  for (let i = 0; i < 40 && sql(`select count(*) from public.memberships m join auth.users u on u.id = m.user_id where u.email = ${quoted(invitee)}`) === '0'; i += 1) {
    const join = joiner.getByRole('button', { name: 'Join', exact: true });
    // The code may already be on its way (the link submits it by itself): a busy button that
    // then leaves the page is not a failure, so a click gets a short wait and the loop checks again.
    if (await join.isVisible().catch(() => false)) await join.click({ timeout: 2000 }).catch(() => {});
    await joiner.waitForTimeout(250);
  }
  assert.equal(sql(`select m.role from public.memberships m join auth.users u on u.id = m.user_id where u.email = ${quoted(invitee)} and m.org_id = ${quoted(orgId)}`), 'case_manager');
  await page.reload();
  await page.getByText('Nia Newhire').waitFor();

  // The teacher, signed in elsewhere, is paused: their next read is empty and a write refused.
  const teacherPage = await freshPage(WIDE);
  await openSignedIn(teacherPage, '/more', teacher.email);
  assert.equal((await readAsPageUser(teacherPage, 'schools?select=id')).length, 2);
  await page.getByRole('button', { name: /^Tess Teacher/ }).click();
  await page.getByRole('button', { name: 'Pause access' }).click();
  await page.getByRole('alertdialog').waitFor();
  await expectAccessible(page, 'staff, pause access confirmation');
  await page.getByRole('alertdialog').getByRole('button', { name: 'Pause access' }).click();
  await page.getByText('Access paused').waitFor();
  assert.deepEqual(await readAsPageUser(teacherPage, 'schools?select=id'), []);
  const write = await rpcAsPageUser(teacherPage, 'create_class', { p_org: orgId, p_name: 'Nope', p_school_year: '2026-2027' });
  assert.notEqual(write.status, 200);
  await page.getByRole('button', { name: /^Tess Teacher/ }).click();
  await page.getByRole('button', { name: 'Restore access' }).click();
  await page.getByText('Access paused').waitFor({ state: 'detached' });
  assert.equal((await readAsPageUser(teacherPage, 'schools?select=id')).length, 2);

  // Neither the teacher nor a family member of the workspace reads staff addresses or totals.
  const parent = addMember(orgId, 'guardian', 'Paz Parent');
  const parentPage = await freshPage(WIDE);
  await openSignedIn(parentPage, '/more', parent.email);
  for (const who of [teacherPage, parentPage]) {
    assert.equal((await rpcAsPageUser(who, 'list_org_staff', { p_org: orgId })).status, 403);
    assert.equal((await rpcAsPageUser(who, 'admin_overview', { p_org: orgId })).status, 403);
    assert.deepEqual(await readAsPageUser(who, 'invites?select=email'), []);
  }
  await teacherPage.goto(`${BASE}/staff`);
  await teacherPage.waitForURL((url) => url.pathname === '/');
});

test('a family member in Arabic downloads their data and deletes their account', async () => {
  const t = textsIn('ar');
  const { orgId } = district('Maple District');
  const email = uniqueEmail('family');
  const userId = createUser(email, PASSWORD, { full_name: 'Hala Family', preferred_language: 'ar' });
  sql(`insert into public.memberships (org_id, user_id, role) values (${quoted(orgId)}, ${quoted(userId)}, 'guardian')`);
  const studentId = sql(`insert into public.students (org_id, first_name, last_name) values (${quoted(orgId)}, 'Sami', 'Family') returning id`);
  sql(`insert into public.student_guardians (student_id, user_id) values (${quoted(studentId)}, ${quoted(userId)})`);
  const other = addMember(orgId, 'guardian', 'Omar Other');

  const page = await freshPage(NARROW, { locale: 'ar', colorScheme: 'dark' });
  await page.goto(`${BASE}/more`);
  await page.getByRole('button', { name: t('Sign in'), exact: true }).click();
  await signInAs(page, t, email);
  await page.waitForURL((url) => url.pathname === '/more', { timeout: 30_000 });
  await page.getByRole('heading', { name: t('Photo permission') }).waitFor();
  assert.equal(await page.getByRole('heading', { name: 'School hours' }).count(), 0);
  await page.getByRole('radio', { name: t('No class photos') }).click();
  await expectAccessible(page, 'more, family, arabic, dark, narrow');

  const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: new RegExp(t('Download my data')) }).click()]);
  assert.equal(download.suggestedFilename(), `velmora-data-${new Date().toISOString().slice(0, 10)}.json`);
  const chunks = [];
  for await (const chunk of await download.createReadStream()) chunks.push(chunk);
  const text = Buffer.concat(chunks).toString('utf8');
  const data = JSON.parse(text);
  assert.equal(data.account.email, email);
  assert.ok(!text.includes(other.email) && !text.includes('Omar'), 'nothing of another family');
  await page.getByText(t('Your data was saved. It may include information about children, so keep it somewhere safe.')).waitFor();

  await page.getByRole('button', { name: new RegExp(t('Delete my account')) }).first().click();
  const confirm = page.getByLabel(t('Type {word} to confirm', { word: 'DELETE' }));
  const remove = page.getByRole('button', { name: t('Delete my account'), exact: true });
  await confirm.fill('delete');
  assert.equal(await remove.isDisabled(), true, 'lower case keeps it disabled');
  await expectAccessible(page, 'more, family, deletion panel');
  await confirm.fill(' DELETE ');
  await remove.click();
  await page.getByRole('button', { name: t('Sign in'), exact: true }).waitFor({ timeout: 30_000 });
  assert.equal(sql(`select count(*) from auth.users where id = ${quoted(userId)}`), '0');

  await page.getByRole('button', { name: t('Sign in'), exact: true }).click();
  await signInAs(page, t, email);
  await page.getByRole('alert').first().waitFor();
  assert.notEqual(new URL(page.url()).pathname, '/more');
});

test('a classroom teacher joins a district from More, sets language, appearance and school hours, switches and leaves', async () => {
  const es = textsIn('es');
  const { orgId, schoolId } = district('Cedar District');
  addMember(orgId, 'district_admin', 'Dee Admin');
  const classroomId = sql(`insert into public.organizations (kind, name) values ('personal', 'Room 12') returning id`);
  const teacher = addMember(classroomId, 'case_manager', 'Cleo Classroom');
  sql(`insert into public.students (org_id, first_name, last_name) values (${quoted(classroomId)}, 'Rio', 'Room')`);
  const code = sql(`insert into public.invites (org_id, role, school_id, email) values (${quoted(orgId)}, 'gen_ed_teacher', ${quoted(schoolId)}, ${quoted(teacher.email)}) returning code`);

  const page = await freshPage(WIDE);
  await openSignedIn(page, '/more', teacher.email);
  await page.getByRole('heading', { name: 'School hours' }).waitFor();
  assert.equal(await page.getByRole('radiogroup', { name: 'Your workspaces' }).count(), 0, 'one workspace: no switcher');

  // School hours with the auto-reply emptied store the default note.
  await page.getByRole('switch', { name: 'Use school hours' }).click();
  await page.getByLabel('Auto-reply').fill('   ');
  await expectAccessible(page, 'more, school hours on');
  await page.getByRole('button', { name: 'Save' }).first().click();
  await page.getByText('Saved', { exact: true }).waitFor();
  const stored = JSON.parse(sql(`select quiet_hours from public.profiles where id = ${quoted(teacher.userId)}`));
  assert.equal(stored.enabled, true);
  assert.equal(stored.autoReply, DEFAULT_AUTO_REPLY);
  assert.deepEqual(stored.quietDays, [0, 6]);

  // Join the district with a code from More; the classroom stays separate.
  await page.getByRole('button', { name: 'Enter a code' }).click();
  await page.getByLabel('Join code').fill(code);
  await expectAccessible(page, 'more, join code');
  await page.getByRole('button', { name: 'Join', exact: true }).click();
  await page.getByRole('button', { name: 'Keep it separate' }).click();
  await page.waitForURL((url) => url.pathname === '/');
  assert.equal(sql(`select role from public.memberships where org_id = ${quoted(orgId)} and user_id = ${quoted(teacher.userId)}`), 'gen_ed_teacher');

  // The switcher lists both; choosing the classroom goes home there.
  await page.goto(`${BASE}/more`);
  const workspaces = page.getByRole('radiogroup', { name: 'Your workspaces' });
  await workspaces.waitFor();
  await workspaces.getByRole('radio', { name: /^Cedar District/, checked: true }).waitFor();
  await expectAccessible(page, 'more, workspace switcher');
  await workspaces.getByRole('radio', { name: /^Room 12/ }).click();
  await page.waitForURL((url) => url.pathname === '/');
  await page.goto(`${BASE}/more`);
  await page.getByRole('radiogroup', { name: 'Your workspaces' }).getByRole('radio', { name: /^Room 12/, checked: true }).waitFor();

  // Spanish, saved to the profile; the family-facing texts follow at once.
  await page.getByRole('button', { name: /^Language/ }).click();
  await page.getByRole('radio', { name: /^Español/ }).click();
  await page.getByRole('heading', { name: es('Your privacy') }).waitFor();
  assert.equal(sql(`select preferred_language from public.profiles where id = ${quoted(teacher.userId)}`), 'es');
  await expectAccessible(page, 'more, spanish');

  // Dark appearance is kept on this device after a reload.
  await page.getByRole('radio', { name: es('Dark') }).click();
  await page.reload();
  await page.getByRole('radio', { name: es('Dark'), checked: true }).waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.style.colorScheme), 'dark');
  await expectAccessible(page, 'more, spanish, dark after reload');

  // Deleting the account says the classroom goes too, then signs out; the classroom is gone.
  await page.getByRole('button', { name: new RegExp(es('Delete my account')) }).first().click();
  await page.getByText(es('Because you’re the only teacher in your workspace, the workspace and its student list are deleted too.')).waitFor();
  await page.getByLabel(es('Type {word} to confirm', { word: 'DELETE' })).fill('DELETE');
  await expectAccessible(page, 'more, spanish, dark, deletion panel');
  await page.getByRole('button', { name: es('Delete my account'), exact: true }).click();
  await page.getByRole('button', { name: es('Sign in'), exact: true }).waitFor({ timeout: 30_000 });
  assert.equal(sql(`select count(*) from public.organizations where id = ${quoted(classroomId)}`), '0', 'the classroom is gone');
  assert.equal(sql(`select count(*) from public.students where org_id = ${quoted(classroomId)}`), '0', 'with its students');
  assert.equal(sql(`select count(*) from public.memberships where user_id = ${quoted(teacher.userId)}`), '0');
  assert.equal(sql(`select count(*) from public.organizations where id = ${quoted(orgId)}`), '1', 'the district, which has other members, stays');
});
