// Class updates in a real browser against the real server: a teacher shares a phone photo with
// the class, a Spanish-speaking family reads it translated, reacts and acknowledges, and the
// teacher sees it was seen. A post in a language nothing translates shows as written.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { test } from 'node:test';
import { expectAccessible } from './a11y.mjs';
import { addFamily, openSignedIn, pixel, school, sidewaysPhotoWithLocation } from './feed-fixtures.mjs';
import { browserForFile, quoted, sql } from './harness.mjs';

const { freshPage } = browserForFile();

test('a teacher shares a phone photo and a Spanish-speaking family reads it, reacts and acknowledges; an untranslatable post shows as written', { timeout: 300_000 }, async () => {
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
  await teacher.locator('input[type=file]').setInputFiles(sidewaysPhotoWithLocation(3000, 4000));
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

  // The sideways 3000×4000 phone photo arrives upright, 2048×1536, with no Exif (so no location).
  const stored = sql(`select m.width || 'x' || m.height || '|' || o.file_key from public.post_media m join public.posts p on p.id = m.post_id
    join storage.objects o on o.bucket_id = 'post-media' and o.name = m.storage_path where p.org_id = ${quoted(room.orgId)}`);
  assert.match(stored, /^2048x1536\|/);
  const file = join(process.env.VELMORA_E2E_DATA_DIR, 'storage/objects', stored.split('|')[1]);
  assert.equal(execFileSync('identify', ['-format', '%w×%h %[EXIF:*]', file], { encoding: 'utf8' }), '2048×1536 ');
  assert.match(pixel(file, 100, 768), /^srgb\(\d,\d,2\d\d\)$/, 'blue on the left');
  assert.match(pixel(file, 1948, 768), /^srgb\(2\d\d,\d,\d\)$/, 'red on the right');

  // A post written in French, which this server has no translator for.
  const frenchId = sql(`insert into public.posts (org_id, class_id, author_id, kind, body, audience, source_language)
    values (${quoted(room.orgId)}, ${quoted(room.classId)}, ${quoted(room.teacher.userId)}, 'update', 'Nous avons lu un conte.', 'class', 'fr') returning id`);

  const reader = await freshPage({ width: 420, height: 800 });
  const untranslated = reader.waitForResponse((r) => r.url().endsWith('/functions/v1/on-content') && r.request().postData()?.includes(frenchId));
  await openSignedIn(reader, '/', family.email, 'Novedades de la clase');
  assert.deepEqual(await (await untranslated).json(), { ok: true, translations: {} });
  const french = reader.getByRole('article').filter({ hasText: 'Nous avons lu un conte.' });
  await french.waitFor();
  assert.equal(await french.getByRole('button', { name: /original|traducción/i }).count(), 0);
  const trip = reader.getByRole('article').filter({ has: reader.getByRole('img', { name: 'Foto del salón' }) });
  await trip.getByText(/parque/).waitFor({ timeout: 60_000 });
  await trip.getByRole('button', { name: /Mostrar el texto original|Show the original/ }).waitFor();
  await expectAccessible(reader, 'feed, translated, Spanish, narrow');
  await trip.getByRole('button', { name: /original/i }).click();
  await trip.getByText('We went to the park today.').waitFor();
  await trip.getByRole('checkbox', { name: 'Reaccionar con ❤️' }).click();
  await trip.getByRole('checkbox', { name: 'Reaccionar con ❤️, 1' }).waitFor();
  await reader.getByRole('button', { name: 'Lo he leído' }).click();
  await reader.getByText('Usted confirmó que lo leyó').waitFor();
  await expectAccessible(reader, 'feed, reacted and acknowledged');

  await teacher.reload();
  await teacher.getByText('Seen by 1 of 1 family').first().waitFor({ timeout: 30_000 });
  await teacher.getByText('1 family has acknowledged').waitFor();
  await expectAccessible(teacher, 'feed, reach');
});
