// Messaging in a real browser against the real server, two people side by side: starting a
// conversation with a family, live replies, the unread badge, protected and urgent messages.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { expectAccessible } from './a11y.mjs';
import { BASE, browserForFile, quoted, sql } from './harness.mjs';
import { composer, es, oakSchool, openSignedIn, readOriginal, translationShown } from './messaging-support.mjs';

const { freshPage } = browserForFile();

test('a case manager writes to a family: live both ways, the badge counts and clears, "Seen"', async () => {
  const oak = oakSchool();
  const staff = await freshPage({ width: 420, height: 800 });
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
  await staff.setViewportSize({ width: 1240, height: 820 });
  await expectAccessible(staff, 'conversation, empty');

  await composer(staff).fill('Hello Luis, Maya had a great day.');
  await composer(staff).press('Enter');
  await staff.getByText('Hello Luis, Maya had a great day.').waitFor();
  // A successful send empties the input.
  await staff.waitForFunction(() => document.querySelector('textarea')?.value === '');

  // The family member, in Spanish on a narrow window: one unread conversation on the tab.
  const family = await freshPage({ width: 420, height: 800 });
  await openSignedIn(family, '/messages', oak.parent.email);
  const unreadTab = family.getByRole('link', { name: new RegExp(`^${es('Messages')}, 1 `) });
  await unreadTab.waitFor({ timeout: 30_000 });
  await expectAccessible(family, 'conversation list with an unread conversation, Spanish, narrow');
  await family.getByRole('button', { name: /Carmen Mendez/ }).click();
  // Written in English, read in Spanish: translated ahead when it was sent.
  await translationShown(family);
  await readOriginal(family, 'Hello Luis, Maya had a great day.');
  await expectAccessible(family, 'conversation, Spanish, narrow');

  // The reply arrives live; the list read with it shows the family opened the staff member's
  // message, which now reads "Seen".
  await composer(family, es('Message')).fill('Gracias, maestra.');
  await family.getByRole('button', { name: es('Send'), exact: true }).click();
  await readOriginal(staff, 'Gracias, maestra.');
  await staff.getByText(/Seen$/).waitFor({ timeout: 30_000 });
  await expectAccessible(staff, 'conversation, filled');

  // Opening the conversation read it: back on the list, the family's tab shows no count.
  await family.goto(`${BASE}/messages`);
  await family.getByRole('link', { name: es('Messages'), exact: true }).waitFor({ timeout: 30_000 });

  // The case manager's own list is read again after the reply was marked read by the open screen.
  await staff.setViewportSize({ width: 420, height: 800 });
  await staff.goto(`${BASE}/messages`);
  await staff.getByRole('button', { name: /Luis Ruiz/ }).waitFor();
  assert.equal(await staff.getByRole('link', { name: /^Messages, \d/ }).count(), 0);
  // A message that arrives with no screen listening shows after Refresh, unread.
  sql(`insert into public.messages (conversation_id, org_id, sender_id, body, source_language)
       values (${quoted(conversationId)}, ${quoted(oak.orgId)}, ${quoted(oak.parent.userId)}, 'Una cosa más.', 'es')`);
  await staff.getByRole('button', { name: 'Refresh' }).click();
  await staff.getByRole('button', { name: /Una cosa más\./ }).waitFor();
  await staff.getByRole('img', { name: 'Unread' }).waitFor();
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
  await staff.getByRole('button', { name: /IEP message Tap to view/ }).waitFor();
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
  const locked = family.getByRole('button', { name: new RegExp(`${es('IEP message')} ${es('Tap to view')}`) });
  await locked.waitFor();
  await family.getByText(es('Urgent'), { exact: true }).waitFor();
  assert.ok(!(await family.locator('body').innerText()).includes(secret));
  assert.ok(bodies.every((body) => !body.includes(secret)), 'no response before opening holds the text');
  await locked.click();
  await readOriginal(family, 'Maya’s new seizure plan is attached to her IEP.');
  await expectAccessible(family, 'protected message opened, Spanish');
  assert.equal(
    sql(`select count(*) from public.audit_log where action = 'read' and entity_type = 'sensitive_message' and actor_id = ${quoted(oak.parent.userId)}`),
    '1',
  );
});

test('a conversation of 350 messages shows the newest 300 in time order', async () => {
  const oak = oakSchool();
  const conversationId = sql(`insert into public.conversations (org_id, kind, student_id, created_by, last_message_at)
       values (${quoted(oak.orgId)}, 'family', ${quoted(oak.maya)}, ${quoted(oak.cm.userId)}, now()) returning id`);
  sql(`insert into public.conversation_members (conversation_id, user_id)
       values (${quoted(conversationId)}, ${quoted(oak.cm.userId)}), (${quoted(conversationId)}, ${quoted(oak.parent.userId)})`);
  // Alternating senders, a minute apart, numbered in sending order.
  sql(`insert into public.messages (conversation_id, org_id, sender_id, body, source_language, created_at)
       select ${quoted(conversationId)}, ${quoted(oak.orgId)},
              case when n % 2 = 0 then ${quoted(oak.cm.userId)}::uuid else ${quoted(oak.parent.userId)}::uuid end,
              'Line ' || n, 'en', now() - make_interval(mins => 351 - n)
       from generate_series(1, 350) n`);
  const staff = await freshPage();
  await openSignedIn(staff, `/conversation/${conversationId}`, oak.cm.email);
  await staff.getByText('Line 350', { exact: true }).waitFor();
  const shown = (await staff.getByText(/^Line \d+$/).allInnerTexts()).map((text) => Number(text.slice(5)));
  assert.deepEqual(shown, Array.from({ length: 300 }, (_, i) => 51 + i));
});
