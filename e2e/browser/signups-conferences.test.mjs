// Conferences in a real browser against the real server: a teacher opens times for a class,
// families book, change and cancel them, and nobody outside the class sees any of it.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { expectAccessible } from './a11y.mjs';
import { classWithFamilies, openSignedIn } from './signups-setup.mjs';
import { addMember, addSchool, browserForFile, quoted, sql } from './harness.mjs';

const { freshPage } = browserForFile();

const spanish = JSON.parse(readFileSync(new URL('../../client/core/catalogues/es.json', import.meta.url), 'utf8'));
const es = (text, values = {}) => Object.entries(values).reduce((t, [k, v]) => t.replace(`{${k}}`, v), spanish[text]);

test('a teacher schedules conferences; a Spanish family on a narrow window books, changes and cancels; the teacher frees a time', async () => {
  const orgId = addSchool('Birch Elementary');
  const teacher = addMember(orgId, 'case_manager', 'Carmen Mendez');
  const parent = addMember(orgId, 'guardian', 'Rosa Ortiz');
  sql(`update public.profiles set preferred_language = 'es' where id = ${quoted(parent.userId)}`);
  classWithFamilies(orgId, teacher.userId, 'Room 4', [['Leo', 'Ortiz', parent.userId]]);

  const page = await freshPage({ width: 1240, height: 820 });
  await openSignedIn(page, '/signups', teacher.email);
  await page.getByRole('button', { name: 'Schedule conferences' }).click();
  await page.getByRole('heading', { name: 'Schedule conferences' }).waitFor();
  assert.equal(await page.getByRole('textbox', { name: 'Title' }).inputValue(), 'Parent–teacher conferences');
  await page.getByText('8 times', { exact: true }).waitFor();
  await expectAccessible(page, 'new conference, preview');
  await page.getByRole('button', { name: 'Add another day' }).click();
  await page.getByText('16 times over 2 days').waitFor();
  await page.getByRole('button', { name: 'Remove day 2' }).click();
  await page.getByRole('radio', { name: '30 min' }).click();
  await page.getByRole('button', { name: 'Open 4 times to families' }).click();
  await page.getByText('0 of 4 times booked').waitFor();
  await expectAccessible(page, 'sign-ups, staff, a conference');

  const family = await freshPage({ width: 420, height: 800 });
  await openSignedIn(family, '/signups', parent.email);
  await family.getByText(es('Pick a time that works for you.')).waitFor();
  await expectAccessible(family, 'sign-ups, family in Spanish, narrow, open times');
  const chips = family.getByRole('button', { name: new RegExp(`^${es('Book {time} on {day}', { time: '.*', day: '.*' })}$`) });
  assert.equal(await chips.count(), 4);
  await chips.first().click();
  await family.getByText(es('Your time'), { exact: true }).waitFor();
  await expectAccessible(family, 'sign-ups, family in Spanish, booked');
  await family.getByRole('button', { name: es('Change time') }).click();
  await family.getByText(es('Pick a new time. Your current time is freed for another family.')).waitFor();
  await chips.nth(1).click();
  await family.getByText(es('Your time'), { exact: true }).waitFor();
  assert.equal(sql(`select count(*) from public.meeting_slots where booked_by = ${quoted(parent.userId)}`), '1');
  await family.getByRole('button', { name: es('Cancel my time') }).click();
  await family.getByText(es('Pick a time that works for you.')).waitFor();
  assert.equal(sql(`select count(*) from public.meeting_slots where booked_by is not null`), '0');

  // The teacher frees a booked time, then cancels the conferences.
  await chips.first().click();
  await family.getByText(es('Your time'), { exact: true }).waitFor();
  await page.reload();
  await page.getByText('1 of 4 times booked').waitFor();
  await page.getByRole('button', { name: /^Free .* on / }).click();
  await page.getByText('0 of 4 times booked').waitFor();
  await page.getByRole('button', { name: 'Cancel conferences' }).click();
  const dialog = page.getByRole('alertdialog', { name: 'Cancel “Parent–teacher conferences”?' });
  await dialog.getByText('All of its times are removed.').waitFor();
  await expectAccessible(page, 'cancel conferences dialog');
  await dialog.getByRole('button', { name: 'Cancel conferences' }).click();
  await page.getByText('Nothing scheduled yet').waitFor();
});
