// Class updates in a real browser against the real server: a teacher shares a photo with the
// class, a Spanish-speaking family reads it translated, reacts and acknowledges, and the teacher
// sees it was seen.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { expectAccessible } from './a11y.mjs';
import { addFamily, openSignedIn, photo, school } from './feed-fixtures.mjs';
import { browserForFile, quoted, sql } from './harness.mjs';

const { freshPage } = browserForFile();

test('a teacher shares a photo and a Spanish-speaking family reads it, reacts and acknowledges', { timeout: 300_000 }, async () => {
  const room = school('Lincoln Elementary');
  const family = addFamily(room.orgId, room.maya, 'Lucía Ruiz', 'es');

  const teacher = await freshPage();
  await openSignedIn(teacher, '/', room.teacher.email, 'Class updates');
  await teacher.getByText('Share your first update').waitFor();
  await expectAccessible(teacher, 'feed, empty, staff');
  await teacher.getByRole('button', { name: 'Post an update' }).click();
  await teacher.getByRole('heading', { name: 'New update' }).waitFor();
  await teacher.getByRole('radio', { name: 'Announcement' }).click();
  await teacher.getByLabel('Title (optional)').fill('Field trip');
  await teacher.getByLabel('Message').fill('We went to the park today.');
  await teacher.locator('input[type=file]').setInputFiles(photo(4000, 3000));
  await teacher.getByRole('img', { name: 'Photo 1' }).waitFor();
  // Photos to the whole class with nobody tagged: the send button waits for tags or the switch.
  assert.equal(await teacher.getByRole('button', { name: 'Post to class' }).isDisabled(), true);
  await teacher.getByRole('checkbox', { name: 'Noah, no photo consent' }).click();
  await teacher.getByText('Can’t share these photos with the whole class').waitFor();
  await expectAccessible(teacher, 'composer, consent banner');
  await teacher.getByRole('checkbox', { name: 'Noah, no photo consent' }).click();
  await teacher.getByRole('checkbox', { name: 'Maya' }).click();
  await teacher.getByRole('switch', { name: 'Require acknowledgement' }).click();
  await teacher.getByRole('button', { name: 'Post to class' }).click();
  await teacher.getByRole('heading', { name: 'Class updates' }).waitFor();
  await teacher.getByRole('heading', { name: 'Field trip' }).waitFor();

  const stored = sql(`select m.width || 'x' || m.height || '|' || m.storage_path from public.post_media m join public.posts p on p.id = m.post_id where p.org_id = ${quoted(room.orgId)}`);
  assert.match(stored, /^2048x1536\|/);

  const reader = await freshPage({ width: 420, height: 800 });
  await openSignedIn(reader, '/', family.email, 'Novedades de la clase');
  await reader.getByText(/parque/).waitFor({ timeout: 60_000 });
  await reader.getByRole('button', { name: /Mostrar el texto original|Show the original/ }).waitFor();
  await expectAccessible(reader, 'feed, translated, Spanish, narrow');
  await reader.getByRole('img', { name: 'Foto del salón' }).waitFor();
  await reader.getByRole('button', { name: /original/i }).first().click();
  await reader.getByText('We went to the park today.').waitFor();
  await reader.getByRole('checkbox', { name: 'Reaccionar con ❤️' }).click();
  await reader.getByRole('checkbox', { name: 'Reaccionar con ❤️, 1' }).waitFor();
  await reader.getByRole('button', { name: 'Lo he leído' }).click();
  await reader.getByText('Usted confirmó que lo leyó').waitFor();
  await expectAccessible(reader, 'feed, reacted and acknowledged');

  await teacher.reload();
  await teacher.getByText('Seen by 1 of 1 family').waitFor({ timeout: 30_000 });
  await teacher.getByText('1 family has acknowledged').waitFor();
  await expectAccessible(teacher, 'feed, reach');
});
