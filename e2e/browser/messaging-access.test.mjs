// Messaging in a real browser: quiet-hours auto-replies, and the people who must see nothing.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { expectAccessible } from './a11y.mjs';
import { addMember, addSchool, browserForFile, quoted, readAsPageUser, sql } from './harness.mjs';
import { composer, es, oakSchool, openSignedIn, readOriginal, translationShown } from './messaging-support.mjs';

const { freshPage } = browserForFile();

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
  // The staff member's English note reaches the family in Spanish.
  await translationShown(family);
  await readOriginal(family, 'I am away until Monday.');
  await composer(family, es('Message')).fill('¿Hola?');
  await composer(family, es('Message')).press('Enter');
  await family.getByText('¿Hola?').waitFor();
  await expectAccessible(family, 'conversation with an auto-reply, dark, narrow');
  assert.equal(sql(`select count(*) from public.messages where is_auto_reply and sender_id = ${quoted(oak.cm.userId)}`), '1');
});

test('the wrong people see nothing, on screen and through their own session; a deep link after sign-in is live', async () => {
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

  // The family member follows a link to the conversation while signed out, signs in and lands
  // there with a live channel: the case manager's next message arrives without a reload.
  const family = await freshPage();
  await openSignedIn(family, `/conversation/${conversationId}`, oak.parent.email);
  await readOriginal(family, 'Only for the family.');
  await composer(staff).fill('Are you there, Luis?');
  await composer(staff).press('Enter');
  await readOriginal(family, 'Are you there, Luis?');

  // A guardian restricted mid-conversation loses it at once; their send fails and keeps the text.
  sql(`update public.student_guardians set access_restricted = true where user_id = ${quoted(oak.parent.userId)}`);
  await composer(family, es('Message')).fill('¿Sigue ahí?');
  await family.getByRole('button', { name: es('Send'), exact: true }).click();
  await family.getByRole('alert').first().waitFor();
  assert.equal(await composer(family, es('Message')).inputValue(), '¿Sigue ahí?');
  await expectAccessible(family, 'send refused, Spanish');
  assert.deepEqual(await readAsPageUser(family, 'messages?select=id'), []);
});
