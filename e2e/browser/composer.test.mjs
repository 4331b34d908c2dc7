// Composing class updates in a real browser against the real server: a scheduled update waits
// for its time, and the wrong people (a restricted guardian, another class's family, another
// workspace's family) see nothing, on screen and through their own session.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { expectAccessible } from './a11y.mjs';
import { addFamily, openSignedIn, photo, school } from './feed-fixtures.mjs';
import { BASE, browserForFile, quoted, readAsPageUser, sql } from './harness.mjs';

const { freshPage } = browserForFile();

test('a scheduled update waits for its time, and the wrong people see nothing', { timeout: 300_000 }, async () => {
  const room = school('Maple Grove Elementary');
  const other = school('Birch Elementary');
  const artId = sql(`insert into public.classes (org_id, name, school_year) values (${quoted(room.orgId)}, 'Art', '2026-2027') returning id`);
  const benId = sql(`insert into public.students (org_id, first_name, last_name) values (${quoted(room.orgId)}, 'Ben', 'Ode') returning id`);
  sql(`insert into public.class_enrollments values (${quoted(artId)}, ${quoted(benId)})`);
  const restricted = addFamily(room.orgId, room.maya, 'Rita Ruiz', 'en', true);
  const artFamily = addFamily(room.orgId, benId, 'Bea Ode');
  const outsider = addFamily(other.orgId, other.maya, 'Olga Ruiz');
  const family = addFamily(room.orgId, room.maya, 'Luis Ruiz');
  const postId = sql(`insert into public.posts (org_id, class_id, author_id, kind, body, audience) values (${quoted(room.orgId)}, ${quoted(room.classId)}, ${quoted(room.teacher.userId)}, 'urgent', 'Early pickup today', 'class') returning id`);

  const teacher = await freshPage();
  await openSignedIn(teacher, '/', room.teacher.email, 'Class updates');
  await teacher.goto(`${BASE}/post/new`);
  await teacher.getByRole('heading', { name: 'New update' }).waitFor({ timeout: 30_000 });
  await teacher.getByLabel('Message').fill('Picture day is tomorrow');
  await teacher.getByRole('switch', { name: 'Send later' }).click();
  await teacher.getByRole('button', { name: /^Schedule for / }).click();
  await teacher.getByRole('heading', { name: 'Class updates' }).waitFor();
  await teacher.getByText('Scheduled', { exact: true }).waitFor();
  await teacher.getByRole('button', { name: /^Cancel the update scheduled for / }).waitFor();
  await expectAccessible(teacher, 'feed, scheduled card');

  // Six photos and then eight more: the update keeps the first ten and says what was left out.
  await teacher.goto(`${BASE}/post/new`);
  const picker = teacher.locator('input[type=file]');
  await picker.setInputFiles(Array.from({ length: 6 }, () => photo(64, 48)));
  await teacher.getByRole('img', { name: 'Photo 6' }).waitFor();
  await picker.setInputFiles(Array.from({ length: 8 }, () => photo(64, 48)));
  await teacher.getByText('An update holds up to 10 photos, so the last 4 photos were left out.').waitFor();
  assert.equal(await teacher.getByRole('img', { name: /^Photo \d+$/ }).count(), 10);
  await expectAccessible(teacher, 'composer, ten photos');
  await teacher.goBack();

  const reader = await freshPage();
  await openSignedIn(reader, '/', family.email, 'Class updates');
  await reader.getByText('Early pickup today').waitFor();
  assert.equal(await reader.getByText('Picture day is tomorrow').count(), 0);
  assert.deepEqual((await readAsPageUser(reader, 'posts?select=body')).map((p) => p.body), ['Early pickup today']);

  // Its time comes: the job publishes it and the family reads it at the next fetch.
  sql(`update public.posts set published_at = now() where body = 'Picture day is tomorrow'`);
  sql(`update app_private.post_announcements_due set due_at = now()`);
  sql(`select app_private.publish_scheduled_posts(500)`);
  await reader.reload();
  await reader.getByText('Picture day is tomorrow').waitFor({ timeout: 30_000 });

  for (const [who, person] of [['restricted guardian', restricted], ['another class’s family', artFamily], ['another workspace’s family', outsider]]) {
    const page = await freshPage();
    await openSignedIn(page, '/', person.email, 'Class updates');
    await page.getByText('No updates yet').waitFor();
    await expectAccessible(page, `feed, empty, ${who}`);
    assert.deepEqual(await readAsPageUser(page, `posts?select=id&id=eq.${postId}`), [], who);
    assert.deepEqual(await readAsPageUser(page, 'post_media?select=id'), [], who);
    await page.close();
  }
});
