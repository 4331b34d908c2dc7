// Where features meet: the home screen's Messages card reads the conversations the tab badge
// counts; quiet hours hold every ordinary notification and sum them up at their end; a refused write, a failed read and a failed save are each said, with a way on; a link
// that only opens a listing leaves no history entry behind; the composer sends only what the
// chosen kind shows; and the profile's language stays after signing out in the same window.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { NARROW, WIDE, expectAccessible, tabTo, textsIn } from './a11y.mjs';
import { oakSchool } from './messaging-support.mjs';
import { BASE, addMember, addSchool, browserForFile, openSignedIn, quoted, signIn, sql } from './harness.mjs';

const { freshPage } = browserForFile();

/** A conversation between staff and a family with one message, sent `minutesAgo`. */
function conversation(oak, body, minutesAgo) {
  const at = `now() - interval '${minutesAgo} minutes'`;
  const id = sql(`insert into public.conversations (org_id, kind, student_id, created_by, last_message_at)
                  values (${quoted(oak.orgId)}, 'family', ${quoted(oak.maya)}, ${quoted(oak.cm.userId)}, ${at}) returning id`);
  sql(`insert into public.conversation_members (conversation_id, user_id, last_read_at) values
       (${quoted(id)}, ${quoted(oak.cm.userId)}, ${at} - interval '1 minute'), (${quoted(id)}, ${quoted(oak.parent.userId)}, ${at})`);
  sql(`insert into public.messages (conversation_id, org_id, sender_id, body, created_at)
       values (${quoted(id)}, ${quoted(oak.orgId)}, ${quoted(oak.parent.userId)}, ${quoted(body)}, ${at})`);
  sql(`update public.conversations set last_message_at = ${at} where id = ${quoted(id)}`);
  return id;
}

test('the home Messages card shows the newest conversations and keeps their unread state with the badge', async () => {
  const oak = oakSchool();
  for (const [body, minutes] of [['Oldest note', 40], ['Field trip form', 30], ['Lunch money', 20]]) conversation(oak, body, minutes);
  const newest = conversation(oak, 'Is Maya’s jacket at school?', 10);

  const page = await freshPage(WIDE);
  await openSignedIn(page, '/', oak.cm.email);
  const card = page.locator('aside').filter({ has: page.getByRole('heading', { name: 'Messages' }) });
  await card.getByRole('button', { name: /Is Maya’s jacket at school\?/ }).waitFor({ timeout: 30_000 });
  assert.equal(await card.getByRole('button', { name: /Oldest note/ }).count(), 0, 'only the newest three');
  assert.equal(await card.getByRole('img', { name: 'Unread' }).count(), 3);
  assert.equal(await card.getByText('No conversations yet').count(), 0);
  await expectAccessible(page, 'home, Messages card with unread conversations');

  // Reading one clears its dot on the card as it clears the badge.
  await card.getByRole('button', { name: /Is Maya’s jacket at school\?/ }).click();
  await page.waitForURL(`${BASE}/conversation/${newest}`);
  await page.getByText('Is Maya’s jacket at school?').first().waitFor();
  const readNow = `select count(*) from public.conversation_members m join public.messages x on x.conversation_id = m.conversation_id
                   where m.conversation_id = ${quoted(newest)} and m.user_id = ${quoted(oak.cm.userId)} and m.last_read_at >= x.created_at`;
  for (let i = 0; i < 60 && sql(readNow) === '0'; i += 1) await page.waitForTimeout(250);
  await page.goBack();
  await card.getByRole('button', { name: /Lunch money/ }).waitFor();
  await page.waitForFunction(
    () => document.querySelectorAll('aside [role="img"][aria-label="Unread"]').length === 2,
    null,
    { timeout: 30_000 },
  );
});

test('quiet hours hold what is not urgent, and one notification sums it up when they end', async () => {
  const oak = oakSchool();
  const aide = addMember(oak.orgId, 'gen_ed_teacher', 'Ari Aide');
  const classId = sql(`insert into public.classes (org_id, name, school_year, created_by) values (${quoted(oak.orgId)}, 'Room 9', '2026-2027', ${quoted(aide.userId)}) returning id`);
  sql(`insert into public.class_staff values (${quoted(classId)}, ${quoted(oak.cm.userId)})`);
  const chat = conversation(oak, 'Hello', 60);
  sql(`update public.profiles set quiet_hours = '{"enabled":true,"start":"00:00","end":"00:00","timeZone":"UTC","quietDays":[0,1,2,3,4,5,6],"autoReply":"Away."}'
       where id = ${quoted(oak.cm.userId)}`);
  const post = (kind, body) =>
    sql(`insert into public.posts (org_id, class_id, author_id, kind, body, audience)
         values (${quoted(oak.orgId)}, ${quoted(classId)}, ${quoted(aide.userId)}, ${quoted(kind)}, ${quoted(body)}, 'class')`);

  // The desktop shell's bridge records what would be shown, and the window is looked away from.
  const page = await freshPage(WIDE);
  await page.addInitScript(() => {
    window.__notified = [];
    window.__VELMORA__ = { core: { invoke: (command, args) => (command === 'notify' && window.__notified.push(args), Promise.resolve(null)) } };
    Document.prototype.hasFocus = () => false;
  });
  const notified = () => page.evaluate(() => window.__notified.map((n) => `${n.title}: ${n.body}`));
  await openSignedIn(page, '/', oak.cm.email);
  await page.getByRole('heading', { name: 'Class updates' }).waitFor({ timeout: 30_000 });

  // An urgent update comes through at once; the ordinary update before it and a family's message
  // are held (the channel keeps commit order, so a held update would have shown first).
  for (let i = 0; i < 20 && (await notified()).length === 0; i += 1) {
    post('urgent', `Early pickup ${i}`);
    await page.waitForTimeout(1500);
  }
  // Let any notification still on its way arrive before counting.
  await page.waitForTimeout(2000);
  const before = (await notified()).length;
  assert.ok(before > 0, 'an urgent update notifies in quiet time');
  post('announcement', 'Picture day is Friday');
  sql(`insert into public.messages (conversation_id, org_id, sender_id, body) values (${quoted(chat)}, ${quoted(oak.orgId)}, ${quoted(oak.parent.userId)}, 'Thank you!')`);
  post('urgent', 'Storm closing');
  await page.waitForFunction((count) => window.__notified.length > count, before, { timeout: 30_000 });
  assert.deepEqual((await notified()).slice(before), ['Urgent update: A new update was shared with you']);

  // Quiet time ends when the teacher switches school hours off; the summary follows within a check.
  await page.evaluate(() => {
    history.pushState(null, '', '/more');
    dispatchEvent(new PopStateEvent('popstate'));
  });
  await page.getByRole('switch', { name: 'Use school hours' }).click();
  const hours = page.locator('div').filter({ has: page.getByRole('heading', { name: 'School hours' }) }).filter({ has: page.getByRole('button', { name: 'Save' }) }).last();
  await hours.getByRole('button', { name: 'Save' }).click();
  await hours.getByText('Saved').waitFor();
  await page.waitForFunction(() => window.__notified.some((n) => n.title === 'Quiet hours are over'), null, { timeout: 60_000 });
  assert.deepEqual((await notified()).filter((n) => n.startsWith('Quiet hours are over')), [
    'Quiet hours are over: 1 message and 1 class update while you were away',
  ]);
});

test('a failed read offers Try again; admin home and staff refresh from the keyboard', async () => {
  const orgId = addSchool('Cedar School');
  const admin = addMember(orgId, 'school_admin', 'Ada Admin');
  const page = await freshPage(WIDE);
  let failing = true;
  await page.route('**/rest/v1/rpc/admin_overview', (route) => (failing ? route.fulfill({ status: 500, json: { message: 'The overview is resting.' } }) : route.fallback()));
  await openSignedIn(page, '/', admin.email);
  await page.getByText('Couldn’t load your overview.').waitFor({ timeout: 30_000 });
  assert.equal(await page.getByText(/Pull to try again/).count(), 0);
  await expectAccessible(page, 'admin home, overview failed');
  failing = false;
  await page.getByRole('button', { name: 'Try again' }).click();
  await page.getByRole('heading', { name: 'Get set up' }).waitFor({ timeout: 30_000 });

  for (const [path, heading] of [['/', 'Get set up'], ['/staff', 'Staff']]) {
    await page.goto(`${BASE}${path}`);
    await page.getByRole('heading', { name: heading }).first().waitFor({ timeout: 30_000 });
    const refresh = page.getByRole('button', { name: 'Refresh', exact: true });
    await tabTo(page, refresh, { most: 60 });
    await page.keyboard.press('Enter');
  }
});

test('a school administrator in a district is offered no retention card and is told when a cancel changed nothing', async () => {
  const orgId = sql(`insert into public.organizations (kind, name) values ('district', 'Birch District') returning id`);
  const [north, south] = ['North Elementary', 'South Elementary'].map((name) =>
    sql(`insert into public.schools (org_id, name) values (${quoted(orgId)}, ${quoted(name)}) returning id`),
  );
  const principal = addMember(orgId, 'school_admin', 'Pat Principal');
  sql(`update public.memberships set school_id = ${quoted(north)} where user_id = ${quoted(principal.userId)}`);
  const elsewhere = 'newhire.south@lincoln.k12.org';
  sql(`insert into public.invites (org_id, role, school_id, email) values (${quoted(orgId)}, 'gen_ed_teacher', ${quoted(south)}, ${quoted(elsewhere)})`);

  const page = await freshPage(NARROW, { colorScheme: 'dark' });
  await openSignedIn(page, '/more', principal.email);
  await page.getByRole('heading', { name: 'More' }).waitFor({ timeout: 30_000 });
  await page.getByRole('button', { name: 'Sign out' }).waitFor();
  assert.equal(await page.getByRole('heading', { name: 'Data retention' }).count(), 0);

  await page.goto(`${BASE}/staff`);
  await page.getByRole('button', { name: `Cancel invite, ${elsewhere}` }).click();
  await page.getByText('That wasn’t changed. You may not have permission, or it was already removed.').waitFor();
  await expectAccessible(page, 'staff, a cancel that changed nothing, dark, narrow');
  assert.equal(sql(`select count(*) from public.invites where email = ${quoted(elsewhere)} and revoked_at is null`), '1');
});

test('a hidden title is not sent, sign-ups refresh from the keyboard, a listing link leaves no history behind, and a failed data save is said', async () => {
  const oak = oakSchool();
  const classId = sql(`insert into public.classes (org_id, name, school_year, created_by) values (${quoted(oak.orgId)}, 'Room 4', '2026-2027', ${quoted(oak.cm.userId)}) returning id`);
  sql(`insert into public.class_staff values (${quoted(classId)}, ${quoted(oak.cm.userId)})`);
  const page = await freshPage(WIDE);
  await openSignedIn(page, '/post/new', oak.cm.email);
  await page.getByRole('heading', { name: 'New update' }).waitFor({ timeout: 30_000 });
  await page.getByRole('radio', { name: 'Announcement', exact: true }).click();
  await page.getByLabel('Title (optional)').fill('Picture day');
  await page.getByRole('radio', { name: 'Update', exact: true }).click();
  await page.getByLabel('Message').fill('We painted leaves today.');
  await page.getByRole('button', { name: 'Post to class' }).click();
  await page.getByRole('heading', { name: 'New update' }).waitFor({ state: 'detached', timeout: 30_000 });
  assert.equal(sql(`select coalesce(title, '(none)') || ' ' || kind from public.posts where body = 'We painted leaves today.'`), '(none) update');

  await page.goto(`${BASE}/signups`);
  await page.getByRole('heading', { name: 'Sign-ups' }).waitFor({ timeout: 30_000 });
  await tabTo(page, page.getByRole('button', { name: 'Refresh', exact: true }), { most: 60 });

  const listing = '00000000-0000-4000-8000-000000000001';
  await page.goto(`${BASE}/market?listing=${listing}`);
  await page.waitForURL(`${BASE}/listing/${listing}`, { timeout: 30_000 });
  await page.goBack();
  await page.waitForURL(`${BASE}/signups`, { timeout: 30_000 });

  await page.goto(`${BASE}/more`);
  await page.getByRole('button', { name: /Download my data/ }).waitFor({ timeout: 30_000 });
  await page.evaluate(() => {
    URL.createObjectURL = () => {
      throw new Error('no room to save');
    };
  });
  await page.getByRole('button', { name: /Download my data/ }).click();
  await page.getByText('That file couldn’t be downloaded. Please try again.').waitFor();
  assert.equal(await page.getByText(/Your data was saved/).count(), 0);
  await expectAccessible(page, 'more, data save failed');
});

test('the profile’s language stays on the signed-out screens after signing out in the same window', async () => {
  const orgId = addSchool('Elm School');
  const family = addMember(orgId, 'guardian', 'Hodan Ali');
  sql(`update public.profiles set preferred_language = 'so' where id = ${quoted(family.userId)}`);
  const so = textsIn('so');
  const page = await freshPage(NARROW, { locale: 'en-US' });
  await page.goto(`${BASE}/sign-in`);
  await signIn(page, family.email);
  await page.waitForFunction(() => document.documentElement.lang === 'so', null, { timeout: 30_000 });
  // Within the same page, as a person moves on: a reload would read the stored choice afresh.
  await page.evaluate(() => {
    history.pushState(null, '', '/more');
    dispatchEvent(new PopStateEvent('popstate'));
  });
  await page.getByRole('button', { name: so('Sign out') }).click();
  await page.getByRole('button', { name: so('Sign in'), exact: true }).first().waitFor({ timeout: 30_000 });
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'so');
  await expectAccessible(page, 'signed out, in the profile’s language');
});
