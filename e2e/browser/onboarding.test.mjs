// Onboarding in a real browser against the real server: a new account confirms its address and
// then creates a classroom, creates a district, or joins a workspace with a code it brought along.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { expectAccessible, NARROW, textsIn, WIDE } from './a11y.mjs';
import { addSchool, BASE, browserForFile, followMailedLink, mailedLink, PASSWORD, quoted, sql, submitSignUp, uniqueEmail } from './harness.mjs';

const { freshPage } = browserForFile();

/** Signs up from the welcome screen by the given path and follows the mailed link to `heading`. */
async function signUpFromWelcome(page, path, person, heading) {
  await page.goto(`${BASE}/`);
  await page.getByRole('button', { name: path }).click();
  await submitSignUp(page, person);
  await page.goto(await mailedLink(page, person.email));
  await followMailedLink(page, 'Confirm my email', heading);
}

/** The labels of the links in the main navigation, in order. */
function mainLinks(page) {
  return page
    .getByRole('navigation', { name: 'Main' })
    .getByRole('link')
    .evaluateAll((links) => links.map((link) => link.getAttribute('aria-label')));
}

function userIdOf(email) {
  return sql(`select id from auth.users where email = ${quoted(email)}`);
}

test('a teacher confirms, creates a classroom and lands on home', async () => {
  const page = await freshPage(WIDE);
  const email = uniqueEmail('classroom');
  await signUpFromWelcome(
    page,
    /^I’m a teacher or school staff\./,
    { name: 'Rosa Delgado', email, password: PASSWORD },
    'Set up your classroom',
  );
  await page.getByLabel('Workspace name').fill('  Room 12 Stars  ');
  await page.getByRole('switch', { name: /^I write IEPs/ }).click();
  await expectAccessible(page, 'onboarding, classroom filled in');
  await page.getByRole('button', { name: 'Create workspace' }).click();

  await page.getByRole('heading', { name: /^(Home|Class updates|Springfield Public Schools)$/ }).waitFor({ timeout: 30_000 });
  assert.equal(new URL(page.url()).pathname, '/');
  await expectAccessible(page, 'home, teacher, with the rail');
  const links = await mainLinks(page);
  assert.deepEqual(links.slice(0, 5), ['Home', 'Messages', 'Students', 'Sign-ups', 'IEP Assistant']);
  assert.equal(links.at(-1), 'Rosa Delgado, Room 12 Stars, More');
  // The name is stored trimmed, the teacher runs the classroom, and the IEP choice was kept.
  assert.equal(
    sql(`select o.kind || '|' || o.name || '|' || m.role || '|' || p.show_iep_tools
         from public.memberships m join public.organizations o on o.id = m.org_id
         join public.profiles p on p.id = m.user_id where m.user_id = ${quoted(userIdOf(email))}`),
    'personal|Room 12 Stars|case_manager|true',
  );
});

test('a district administrator confirms, creates a district with schools and lands on the admin tabs (narrow, dark)', async () => {
  const page = await freshPage(NARROW, { colorScheme: 'dark' });
  const email = uniqueEmail('district');
  await signUpFromWelcome(
    page,
    /^I’m setting up a school or district\./,
    { name: 'Omar Haddad', email, password: PASSWORD },
    'Set up your school or district',
  );
  await page.getByText('Staff email domain: @lincoln.k12.org').waitFor();
  await page.getByLabel('District name').fill('Springfield Public Schools');
  await page.getByRole('textbox', { name: 'School 1' }).fill('Lincoln Elementary');
  await page.getByRole('button', { name: 'Add another school' }).click();
  await page.getByRole('textbox', { name: 'School 2' }).fill('   ');
  await page.getByRole('button', { name: 'Add another school' }).click();
  await page.getByRole('textbox', { name: 'School 3' }).fill('Adams Middle');
  const create = page.getByRole('button', { name: 'Create district' });
  // Nothing is created before the administrator accepts the terms.
  assert.equal(await create.isDisabled(), true);
  await expectAccessible(page, 'onboarding, district with three school fields (narrow, dark)');
  await page.getByRole('checkbox', { name: /^I’m authorized by my district to set up Velmora/ }).click();
  await create.click();

  await page.getByRole('heading', { name: /^(Home|Class updates|Springfield Public Schools)$/ }).waitFor({ timeout: 30_000 });
  // The narrow tab bar has no account link; the rail's is checked on the wide window.
  assert.deepEqual(await mainLinks(page), ['Home', 'Staff', 'Schools', 'More']);
  await expectAccessible(page, 'home, district administrator, tab bar (narrow, dark)');
  // The blank school field is left out; the staff domain is the administrator's own.
  assert.equal(
    sql(`select o.kind || '|' || m.role || '|' || array_to_string(o.email_domains, ',') || '|'
                || (select string_agg(s.name, ',' order by s.name) from public.schools s where s.org_id = o.id)
         from public.memberships m join public.organizations o on o.id = m.org_id
         where m.user_id = ${quoted(userIdOf(email))}`),
    'district|district_admin|lincoln.k12.org|Adams Middle,Lincoln Elementary',
  );
});

test('a family member opens a join link signed out, signs up, confirms and joins with that code once (Arabic)', async () => {
  const orgId = addSchool('Maple Grove Elementary');
  const code = sql(`insert into public.invites (org_id, role) values (${quoted(orgId)}, 'guardian') returning code`);
  const page = await freshPage(WIDE, { locale: 'ar' });
  const t = textsIn('ar');
  const email = uniqueEmail('guardian');
  // The link carries the code as people type it: lower case, with a hyphen.
  await page.goto(`${BASE}/join?code=${code.slice(0, 4).toLowerCase()}-${code.slice(4).toLowerCase()}`);
  await page.getByRole('heading', { name: t('You’re invited to Velmora') }).waitFor();
  await expectAccessible(page, 'join link, signed out (ar)');
  await page.getByRole('button', { name: t('Create an account') }).click();
  await page.getByLabel(t('Your full name')).fill('Lan Vu');
  await page.getByLabel(t('Email')).fill(email);
  await page.getByLabel(t('Password'), { exact: true }).fill(PASSWORD);
  await page.getByRole('checkbox', { name: t('I’m 18 or older.') }).click();
  await expectAccessible(page, 'sign-up, family, filled in (ar)');
  await page.getByRole('button', { name: t('Create account') }).click();
  await page.getByRole('heading', { name: t('Check your email') }).waitFor();
  const redemptions = [];
  page.on('request', (request) => {
    if (new URL(request.url()).pathname === '/rest/v1/rpc/accept_invite') redemptions.push(request.postData());
  });
  await page.goto(await mailedLink(page, email));
  // Onboarding opens in the join mode and sends the code by itself; once the membership shows,
  // the guards move the new member on to home, so the join screen may only be seen briefly.
  await followMailedLink(page, t('Confirm my email'), t('Class updates'));
  assert.deepEqual(
    await mainLinks(page),
    [...['Home', 'Messages', 'Sign-ups', 'Resources', 'More'].map((label) => t(label)), `Lan Vu, Maple Grove Elementary, ${t('More')}`],
  );
  await expectAccessible(page, 'home, family, right to left (ar)');
  assert.deepEqual(redemptions.map((body) => JSON.parse(body).p_code), [code]);
  assert.equal(await page.evaluate(() => localStorage.getItem('velmora.pending-join')), '');

  // Joined as a guardian, and the invite is spent by this user.
  assert.equal(
    sql(`select m.role || '|' || (i.accepted_by = m.user_id)
         from public.memberships m join public.invites i on i.org_id = m.org_id
         where m.user_id = ${quoted(userIdOf(email))} and i.code = ${quoted(code)}`),
    'guardian|true',
  );
});
