// Conferences in a real browser against the real server: a teacher opens times for a class,
// families book, change and cancel them, and nobody outside the class sees any of it.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { expectAccessible, NARROW, textsIn, WIDE } from './a11y.mjs';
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

test('a family in another time zone books in its own clock time; an Arabic family reads the stored translations right to left', async () => {
  const orgId = addSchool('Cedar Elementary');
  const teacher = addMember(orgId, 'case_manager', 'Carmen Mendez');
  const traveller = addMember(orgId, 'guardian', 'Ken Sato');
  const arabic = addMember(orgId, 'guardian', 'Amal Haddad');
  sql(`update public.profiles set preferred_language = 'ar' where id = ${quoted(arabic.userId)}`);
  const { classId } = classWithFamilies(orgId, teacher.userId, 'Room 7', [['Mia', 'Sato', traveller.userId], ['Omar', 'Haddad', arabic.userId]]);

  // Two times tomorrow at 20:00 UTC, and a sheet, each with a stored Arabic translation.
  const first = new Date();
  first.setUTCDate(first.getUTCDate() + 1);
  first.setUTCHours(20, 0, 0, 0);
  const at = (minutes) => new Date(first.getTime() + minutes * 60_000).toISOString();
  const conference = sql(`insert into public.conferences (class_id, title, notes, translations) values (${quoted(classId)}, 'Parent–teacher conferences',
    'We will talk about progress.', ${quoted(JSON.stringify({ ar: { title: 'لقاءات أولياء الأمور والمعلمين', notes: 'سنتحدث عن التقدم.' } }))}) returning id`);
  sql(`insert into public.meeting_slots (conference_id, starts_at, ends_at) values (${quoted(conference)}, ${quoted(at(0))}, ${quoted(at(15))}), (${quoted(conference)}, ${quoted(at(15))}, ${quoted(at(30))})`);
  const sheet = sql(`insert into public.signup_sheets (class_id, title, description) values (${quoted(classId)}, 'Class party', 'Bring it on Friday morning.') returning id`);
  const snack = sql(`insert into public.signup_items (sheet_id, label, needed, position) values (${quoted(sheet)}, 'Healthy snack', 3, 0) returning id`);
  sql(`update public.signup_sheets set translations = ${quoted(JSON.stringify({ ar: { title: 'حفلة الصف', description: 'أحضروها صباح الجمعة.', items: { [snack]: 'وجبة خفيفة صحية' } } }))} where id = ${quoted(sheet)}`);

  // The same first time, as each zone's clock shows it.
  const clock = (page, zone) => page.evaluate(([iso, timeZone]) => ({
    time: new Intl.DateTimeFormat('en', { hour: 'numeric', minute: '2-digit', timeZone }).format(new Date(iso)),
    end: new Intl.DateTimeFormat('en', { hour: 'numeric', minute: '2-digit', timeZone }).format(new Date(new Date(iso).getTime() + 15 * 60_000)),
    day: new Intl.DateTimeFormat('en', { weekday: 'long', month: 'long', day: 'numeric', timeZone }).format(new Date(iso)),
  }), [first.toISOString(), zone]);

  const family = await freshPage(WIDE, { timezoneId: 'Asia/Tokyo' });
  await openSignedIn(family, '/signups', traveller.email);
  const tokyo = await clock(family, 'Asia/Tokyo');
  await family.getByRole('button', { name: `Book ${tokyo.time} on ${tokyo.day}` }).click();
  await family.getByText('Your time', { exact: true }).waitFor();

  const page = await freshPage(WIDE, { timezoneId: 'America/Chicago' });
  await openSignedIn(page, '/signups', teacher.email);
  const chicago = await clock(page, 'America/Chicago');
  assert.notEqual(chicago.time, tokyo.time);
  await page.getByText(`${chicago.time} – ${chicago.end}`).waitFor();
  await page.getByText(chicago.day).waitFor();

  // Stored translations are shown as they are, without asking the server to translate.
  const reader = await freshPage(NARROW, { colorScheme: 'dark' });
  const translating = [];
  reader.on('request', (request) => { if (request.url().endsWith('/functions/v1/on-content')) translating.push(request.postData()); });
  await openSignedIn(reader, '/signups', arabic.email);
  const t = textsIn('ar');
  await reader.getByRole('heading', { name: 'حفلة الصف' }).waitFor();
  assert.equal(await reader.evaluate(() => document.documentElement.dir), 'rtl');
  await reader.getByText('أحضروها صباح الجمعة.').waitFor();
  await reader.getByText('وجبة خفيفة صحية').waitFor();
  await reader.getByText(t('{left} of {needed} still needed', { left: 3, needed: 3 })).waitFor();
  await reader.getByRole('heading', { name: 'لقاءات أولياء الأمور والمعلمين' }).waitFor();
  await reader.getByText('سنتحدث عن التقدم.').waitFor();
  await reader.getByText(t('Pick a time that works for you.')).waitFor();
  await expectAccessible(reader, 'sign-ups, family in Arabic, narrow, dark, stored translations');
  assert.deepEqual(translating, []);
});
