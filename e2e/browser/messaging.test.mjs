// Messaging in a real browser against the real server, two people side by side: starting a
// conversation with a family, live replies, the unread badge, protected and urgent messages,
// quiet-hours auto-replies, and the people who must see nothing.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { expectAccessible } from './a11y.mjs';
import { addMember, addSchool, BASE, browserForFile, PASSWORD, quoted, readAsPageUser, signIn, sql } from './harness.mjs';

const { freshPage } = browserForFile();
const spanish = JSON.parse(readFileSync(new URL('../../client/core/catalogues/es.json', import.meta.url), 'utf8'));
/** A text as the Spanish catalogue shows it. */
const es = (text) => spanish[text] ?? text;

async function openSignedIn(page, path, email) {
  await page.goto(`${BASE}${path}`);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await signIn(page, email, PASSWORD);
  await page.waitForURL((url) => url.pathname === path, { timeout: 30_000 });
}

/** Oak School with Maya: cm on her team, a Spanish-speaking parent and a restricted one. */
function oakSchool() {
  const orgId = addSchool('Oak School');
  const cm = addMember(orgId, 'case_manager', 'Carmen Mendez');
  const coord = addMember(orgId, 'sped_coordinator', 'Cody Ortiz');
  const parent = addMember(orgId, 'guardian', 'Luis Ruiz');
  const exparent = addMember(orgId, 'guardian', 'Tom Ruiz');
  sql(`update public.profiles set preferred_language = 'es' where id = ${quoted(parent.userId)}`);
  const maya = sql(`insert into public.students (org_id, first_name, last_name) values (${quoted(orgId)}, 'Maya', 'Ruiz') returning id`);
  sql(`insert into public.student_team (student_id, user_id, scope) values (${quoted(maya)}, ${quoted(cm.userId)}, 'full')`);
  sql(`insert into public.student_guardians (student_id, user_id, relationship, access_restricted) values
       (${quoted(maya)}, ${quoted(parent.userId)}, 'parent', false), (${quoted(maya)}, ${quoted(exparent.userId)}, 'father', true)`);
  return { orgId, cm, coord, parent, exparent, maya };
}

const composer = (page, label = 'Message') => page.getByRole('textbox', { name: label });

test('a case manager writes to a family: live both ways, the badge counts and clears, "Seen"', async () => {
  const oak = oakSchool();
  const staff = await freshPage({ width: 1240, height: 820 });
  await openSignedIn(staff, '/messages', oak.cm.email);
  await staff.getByText('No conversations yet').waitFor();
  await expectAccessible(staff, 'conversation list, empty');

  await staff.getByRole('button', { name: 'Start a conversation' }).click();
  await staff.getByRole('heading', { name: 'New conversation' }).waitFor();
  await staff.getByRole('radio', { name: 'Maya R.' }).click();
  const luis = staff.getByRole('checkbox', { name: 'Luis Ruiz' });
  await luis.waitFor();
  // The restricted guardian is no candidate; the other family member starts selected.
  assert.equal(await staff.getByRole('checkbox', { name: 'Tom Ruiz' }).count(), 0);
  assert.equal(await luis.getAttribute('aria-checked'), 'true');
  await expectAccessible(staff, 'new conversation, student chosen');
  await staff.getByRole('button', { name: 'Start conversation' }).click();
  await staff.waitForURL(/\/conversation\/[0-9a-f-]{36}$/);
  const conversationId = staff.url().split('/').pop();
  await staff.getByText('Say hello 👋').waitFor();
  await expectAccessible(staff, 'conversation, empty');

  await composer(staff).fill('Hello Luis, Maya had a great day.');
  await composer(staff).press('Enter');
  await staff.getByText('Hello Luis, Maya had a great day.').waitFor();
  assert.equal(await composer(staff).inputValue(), '');

  // The family member, in Spanish on a narrow window: one unread conversation on the tab.
  const family = await freshPage({ width: 420, height: 800 });
  await openSignedIn(family, '/messages', oak.parent.email);
  const unreadTab = family.getByRole('link', { name: new RegExp(`^${es('Messages')}, 1 `) });
  await unreadTab.waitFor({ timeout: 30_000 });
  await expectAccessible(family, 'conversation list with an unread conversation, Spanish, narrow');
  await family.getByRole('button', { name: /Carmen Mendez/ }).click();
  await family.getByText('Hello Luis, Maya had a great day.').waitFor();
  await family.getByRole('link', { name: es('Messages'), exact: true }).waitFor({ timeout: 30_000 });
  await expectAccessible(family, 'conversation, Spanish, narrow');

  // The staff member's message reads "Seen" once the family opened it; the reply arrives live.
  await staff.getByText(/Seen$/).waitFor({ timeout: 30_000 });
  await composer(family, es('Message')).fill('Gracias, maestra.');
  await family.getByRole('button', { name: es('Send'), exact: true }).click();
  await staff.getByText('Gracias, maestra.').waitFor({ timeout: 30_000 });
  await expectAccessible(staff, 'conversation, filled');

  // The case manager's own list is read again after the reply was marked read by the open screen.
  await staff.goto(`${BASE}/messages`);
  await staff.getByRole('button', { name: /Luis Ruiz/ }).waitFor();
  assert.equal(await staff.getByRole('link', { name: /^Messages, \d/ }).count(), 0);
  assert.match(sql(`select kind from public.conversations where id = ${quoted(conversationId)}`), /family/);
});

test('a protected message stays locked until opened, and the opening is logged; urgent is marked', async () => {
  const oak = oakSchool();
  const staff = await freshPage();
  await openSignedIn(staff, '/conversation/new', oak.cm.email);
  await staff.getByRole('radio', { name: 'Maya R.' }).click();
  await staff.getByRole('checkbox', { name: 'Luis Ruiz' }).waitFor();
  await staff.getByRole('button', { name: 'Start conversation' }).click();
  await staff.waitForURL(/\/conversation\/[0-9a-f-]{36}$/);

  // The lock cycles normal → IEP → medical → normal; IEP is kept for this message.
  const lock = staff.getByRole('button', { name: 'Mark as IEP or medical (protected)' });
  await lock.click();
  await staff.getByText('Sending as a protected IEP message').waitFor();
  await staff.getByRole('button', { name: 'Remove protection' }).click();
  await staff.getByText('Sending as a protected medical message').waitFor();
  await staff.getByRole('button', { name: 'Remove protection' }).click();
  await lock.click();
  await expectAccessible(staff, 'composer, protected banner');
  await composer(staff).fill('Maya’s new seizure plan is attached to her IEP.');
  await composer(staff).press('Enter');
  await staff.getByRole('button', { name: /IEP message, Tap to view/ }).waitFor();
  await staff.getByRole('button', { name: 'Mark as urgent' }).click();
  await staff.getByText('Marked urgent').waitFor();
  await composer(staff).fill('Please call the office today.');
  await composer(staff).press('Enter');
  await staff.getByText('Please call the office today.').waitFor();
  await expectAccessible(staff, 'conversation with protected and urgent messages');

  const family = await freshPage();
  const secret = 'seizure plan';
  const bodies = [];
  family.on('response', async (response) => {
    if (!response.url().includes('/rpc/get_sensitive_message')) bodies.push(await response.text().catch(() => ''));
  });
  await openSignedIn(family, '/messages', oak.parent.email);
  await family.getByRole('button', { name: /Carmen Mendez/ }).click();
  const locked = family.getByRole('button', { name: new RegExp(`${es('IEP message')}, ${es('Tap to view')}`) });
  await locked.waitFor();
  await family.getByText(es('Urgent'), { exact: true }).waitFor();
  assert.ok(!(await family.locator('body').innerText()).includes(secret));
  assert.ok(bodies.every((body) => !body.includes(secret)), 'no response before opening holds the text');
  await locked.click();
  await family.getByText('Maya’s new seizure plan is attached to her IEP.').waitFor();
  await expectAccessible(family, 'protected message opened, Spanish');
  assert.equal(
    sql(`select count(*) from public.audit_log where action = 'read' and entity_type = 'sensitive_message' and actor_id = ${quoted(oak.parent.userId)}`),
    '1',
  );
});

test('quiet hours answer a Spanish-speaking parent once, in the staff member\'s name', async () => {
  const oak = oakSchool();
  sql(`update public.profiles set quiet_hours = '{"enabled":true,"start":"00:00","end":"00:00","timeZone":"UTC","quietDays":[0,1,2,3,4,5,6],"autoReply":"I am away until Monday."}'
       where id = ${quoted(oak.cm.userId)}`);
  const family = await freshPage({ width: 420, height: 800 });
  await family.emulateMedia({ colorScheme: 'dark' });
  await openSignedIn(family, '/conversation/new', oak.parent.email);
  await family.getByRole('radio', { name: 'Maya R.' }).click();
  // A family starts with the team members who see the full record chosen.
  const carmen = family.getByRole('checkbox', { name: 'Carmen Mendez' });
  await carmen.waitFor();
  assert.equal(await carmen.getAttribute('aria-checked'), 'true');
  await expectAccessible(family, 'new conversation as a family, dark, narrow');
  await family.getByRole('button', { name: es('Start conversation') }).click();
  await family.waitForURL(/\/conversation\/[0-9a-f-]{36}$/);
  await composer(family, es('Message')).fill('¿Maya necesita su chaqueta mañana?');
  await composer(family, es('Message')).press('Enter');
  await family.getByText('I am away until Monday.').waitFor({ timeout: 30_000 });
  await composer(family, es('Message')).fill('¿Hola?');
  await composer(family, es('Message')).press('Enter');
  await family.getByText('¿Hola?').waitFor();
  await expectAccessible(family, 'conversation with an auto-reply, dark, narrow');
  assert.equal(sql(`select count(*) from public.messages where is_auto_reply and sender_id = ${quoted(oak.cm.userId)}`), '1');
});

test('the wrong people see nothing, on screen and through their own session', async () => {
  const oak = oakSchool();
  const staff = await freshPage();
  await openSignedIn(staff, '/conversation/new', oak.cm.email);
  await staff.getByRole('radio', { name: 'Maya R.' }).click();
  await staff.getByRole('checkbox', { name: 'Luis Ruiz' }).waitFor();
  await staff.getByRole('button', { name: 'Start conversation' }).click();
  await staff.waitForURL(/\/conversation\/[0-9a-f-]{36}$/);
  const conversationId = staff.url().split('/').pop();
  await composer(staff).fill('Only for the family.');
  await composer(staff).press('Enter');
  await staff.getByText('Only for the family.').waitFor();

  const elsewhere = addSchool('Pine School');
  const outsider = addMember(elsewhere, 'case_manager', 'Olga Outside');
  for (const [who, email] of [['coordinator outside it', oak.coord.email], ['restricted guardian', oak.exparent.email], ['another workspace', outsider.email]]) {
    const page = await freshPage();
    await openSignedIn(page, `/conversation/${conversationId}`, email);
    await page.waitForTimeout(1500);
    assert.ok(!(await page.locator('body').innerText()).includes('Only for the family.'), `${who}: nothing on screen`);
    assert.deepEqual(await readAsPageUser(page, `messages?select=body&conversation_id=eq.${conversationId}`), [], `${who}: no messages`);
    assert.deepEqual(await readAsPageUser(page, 'conversations?select=id'), [], `${who}: no conversations`);
    await page.close();
  }

  // A guardian restricted mid-conversation loses it at once; their send fails and keeps the text.
  const family = await freshPage();
  await openSignedIn(family, `/conversation/${conversationId}`, oak.parent.email);
  await family.getByText('Only for the family.').waitFor();
  sql(`update public.student_guardians set access_restricted = true where user_id = ${quoted(oak.parent.userId)}`);
  await composer(family, es('Message')).fill('¿Sigue ahí?');
  await family.getByRole('button', { name: es('Send'), exact: true }).click();
  await family.getByRole('alert').first().waitFor();
  assert.equal(await composer(family, es('Message')).inputValue(), '¿Sigue ahí?');
  await expectAccessible(family, 'send refused, Spanish');
  assert.deepEqual(await readAsPageUser(family, 'messages?select=id'), []);
});
