// A seller's listing through its whole life in a real browser: a draft with a cover and a file,
// sent for review, live once approved, read by a colleague in Arabic, edited back into review,
// taken off the marketplace and deleted with its files.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { expectAccessible, NARROW } from './a11y.mjs';
import { addMember, addSchool, BASE, browserForFile, openSignedIn, quoted, sql } from './harness.mjs';

const { freshPage } = browserForFile();

// The smallest PNG there is: one transparent pixel.
const PIXEL = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==', 'base64');

async function pickFile(page, button, name, mimeType, buffer) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: button, exact: true }).click()]);
  await chooser.setFiles({ name, mimeType, buffer });
}

const status = (id) => sql(`select status from public.listings where id = ${quoted(id)}`);
async function waitForStatus(id, expected) {
  for (let i = 0; i < 40 && status(id) !== expected; i += 1) await new Promise((resolve) => setTimeout(resolve, 250));
  assert.equal(status(id), expected);
}

test('a listing from draft to deleted: cover, review, live, edited back to review, taken off, deleted', async () => {
  const orgId = addSchool('Willow Creek School');
  const seller = addMember(orgId, 'service_provider', 'Lena Park');
  const colleague = addMember(addSchool('Juniper School'), 'case_manager', 'Samir Haddad');
  sql(`update public.profiles set preferred_language = 'ar' where id = ${quoted(colleague.userId)}`);
  sql(`insert into public.seller_accounts (user_id, display_name) values (${quoted(seller.userId)}, 'Ms. Park’s Speech Room');
       insert into public.seller_payouts (user_id, provider_account_id, charges_enabled)
       values (${quoted(seller.userId)}, 'acct_e2e_${seller.userId.slice(0, 8)}', true)`);

  const page = await freshPage();
  await openSignedIn(page, '/listing/edit', seller.email);
  await page.getByRole('heading', { name: 'New listing' }).waitFor();
  await page.getByLabel('Title').fill('Articulation picture decks');
  await page.getByLabel('Description').fill('Sixty picture cards for early sounds, with a tracking sheet and a guide for practising at home.');
  await page.getByRole('radio', { name: 'Visual support' }).click();
  await page.getByLabel('Price in dollars').fill('3');
  await page.getByRole('button', { name: 'Save draft' }).click();
  await page.getByText('Saved.').waitFor();
  const id = new URL(page.url()).searchParams.get('id');

  // A cover and a file; the cover is stored under the listing and shown in the editor.
  await pickFile(page, 'Add cover', 'cover.png', 'image/png', PIXEL);
  await page.getByRole('button', { name: 'Change cover' }).waitFor();
  assert.notEqual(sql(`select coalesce(cover_path, '') from public.listings where id = ${quoted(id)}`), '');
  await pickFile(page, 'Add file', 'Decks.pdf', 'application/pdf', Buffer.from('%PDF decks'));
  await page.getByText('Decks.pdf', { exact: true }).waitFor();
  await expectAccessible(page, 'listing editor, cover and file');
  await page.getByRole('button', { name: 'Send for review' }).click();
  await page.getByText('Sent for review').waitFor();
  assert.equal(status(id), 'pending_review');

  // On its page the owner reads that it waits for review.
  await page.goto(`${BASE}/listing/${id}`);
  await page.getByText('Only you can see this until Velmora approves it.').waitFor();
  await expectAccessible(page, 'own listing, waiting for review');

  // Approved, it is live; a colleague reads it in Arabic, right to left, narrow.
  sql(`update public.listings set status = 'published' where id = ${quoted(id)}`);
  const reader = await freshPage(NARROW);
  await openSignedIn(reader, `/listing/${id}`, colleague.email);
  await reader.getByRole('heading', { name: 'Articulation picture decks' }).waitFor();
  await reader.getByRole('button', { name: /^اشترِ بسعر/ }).waitFor();
  assert.equal(await reader.evaluate(() => document.documentElement.dir), 'rtl');
  await expectAccessible(reader, 'listing, Arabic, narrow');

  // Editing the title of a live listing sends it back to review.
  await page.reload();
  await page.getByRole('button', { name: 'Edit listing' }).click();
  await page.getByText('Changing the title, description, cover or files sends it back for a quick review.').waitFor();
  await page.getByLabel('Title').fill('Articulation picture decks, early sounds');
  await page.getByRole('button', { name: 'Save draft' }).click();
  await waitForStatus(id, 'pending_review');

  // Approved again, then taken off: the owner reads "Not listed"; the colleague no longer finds it.
  sql(`update public.listings set status = 'published' where id = ${quoted(id)}`);
  await page.goto(`${BASE}/listing/${id}`);
  await page.getByRole('button', { name: 'Take off the marketplace' }).click();
  await page.getByText('Only you and people who already have it can see this listing.').waitFor();
  await expectAccessible(page, 'own listing, taken off');
  await waitForStatus(id, 'draft');
  await reader.goto(`${BASE}/market`);
  await reader.waitForLoadState('networkidle');
  assert.equal(await reader.getByText('Articulation picture decks, early sounds').count(), 0);

  // Deleted, with its files and cover.
  const objects = () => sql(`select count(*) from storage.objects where name like ${quoted(`%${id}%`)}`);
  assert.notEqual(objects(), '0');
  await page.getByRole('button', { name: 'Edit listing' }).click();
  await page.getByRole('button', { name: 'Delete listing' }).click();
  await page.getByRole('button', { name: 'Yes, delete it' }).click();
  await page.getByText('Listing deleted').waitFor();
  assert.equal(sql(`select count(*) from public.listings where id = ${quoted(id)}`), '0');
  assert.equal(objects(), '0', 'its cover and files are gone from storage');
});

test('a teacher in Spanish finds a free resource, adds it to the library and downloads it', async () => {
  const seller = addMember(addSchool('Aspen School'), 'case_manager', 'Iris Chen');
  const teacher = addMember(addSchool('Ceiba School'), 'gen_ed_teacher', 'Lucía Romero');
  sql(`update public.profiles set preferred_language = 'es' where id = ${quoted(teacher.userId)}`);
  sql(`insert into public.seller_accounts (user_id, display_name) values (${quoted(seller.userId)}, 'Iris’s Room')`);
  const id = sql(`insert into public.listings (seller_id, title, description, kind, price_cents)
                  values (${quoted(seller.userId)}, 'Calm-down corner kit', 'A calm-down corner guide with feelings cards, a breathing poster and a short letter for families.', 'visual', 0)
                  returning id`);
  const path = `${seller.userId}/${id}/1-kit.pdf`;
  sql(`insert into storage.objects (bucket_id, name, owner, file_key, content_type, size)
       values ('marketplace-files', ${quoted(path)}, ${quoted(seller.userId)}, md5(${quoted(path)}), 'application/pdf', 0)`);
  sql(`insert into public.listing_files (listing_id, storage_path, filename) values (${quoted(id)}, ${quoted(path)}, 'Kit.pdf')`);
  sql(`update public.listings set status = 'published' where id = ${quoted(id)}`);

  const page = await freshPage(NARROW);
  await openSignedIn(page, '/market', teacher.email);
  await page.getByRole('heading', { name: 'Mercado de recursos' }).waitFor();
  await page.getByRole('radio', { name: 'Mi biblioteca' }).click();
  await page.getByText('Su biblioteca está vacía').waitFor();
  await expectAccessible(page, 'library, empty, Spanish');
  await page.getByRole('radio', { name: 'Explorar' }).click();
  await page.getByLabel('Buscar').fill('calm-down');
  await page.getByRole('button', { name: /^Calm-down corner kit, Gratis/ }).click();
  await page.getByRole('button', { name: 'Agregar a mi biblioteca' }).click();
  await page.getByText('En su biblioteca').waitFor();
  await expectAccessible(page, 'free listing claimed, Spanish');
  await page.getByRole('button', { name: 'Descargar Kit.pdf' }).waitFor();
  await page.goto(`${BASE}/market`);
  await page.getByRole('radio', { name: 'Mi biblioteca' }).click();
  await page.getByRole('button', { name: 'Abrir Calm-down corner kit' }).waitFor();
  assert.equal(sql(`select status || ' ' || amount_cents from public.purchases where buyer_id = ${quoted(teacher.userId)}`), 'paid 0');
});

// The marketplace is one for everybody: what these tests list is taken away again, so the other
// files' journeys start from an empty market.
after(() => sql(`delete from public.listings where title in ('Articulation picture decks', 'Articulation picture decks, early sounds', 'Calm-down corner kit')`));
