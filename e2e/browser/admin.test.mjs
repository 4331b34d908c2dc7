// Administration and settings: a district administrator sets up schools, staff domains and
// invites, pauses and restores a teacher; staff and families of the workspace get no staff
// address or overview; a family member in Arabic on a narrow dark window downloads their data
// and deletes their account.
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

  const page = await freshPage(WIDE);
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
    if (await join.isVisible().catch(() => false)) await join.click();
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
