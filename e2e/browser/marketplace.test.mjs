// The marketplace in a real browser against the real server: a teacher becomes a seller, sets up
// test payouts and lists a free and a paid resource; another teacher finds them, claims the free
// one and buys the paid one through the test checkout; the wrong people get no paid file.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { expectAccessible } from './a11y.mjs';
import { addMember, addSchool, BASE, browserForFile, openSignedIn, quoted, readAsPageUser, sql } from './harness.mjs';

const { freshPage } = browserForFile();

const PUBLISHABLE_KEY = JSON.parse(readFileSync(new URL('../../config/local.json', import.meta.url), 'utf8')).publishable_key;

async function pickFile(page, button, name, mimeType, text) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: button, exact: true }).click()]);
  await chooser.setFiles({ name, mimeType, buffer: Buffer.from(text) });
  await page.getByText(name, { exact: true }).waitFor();
}

/** Makes a listing through the editor: a draft, then its files, then sent for review. */
async function makeListing(page, { title, description, price, files }) {
  await page.getByRole('button', { name: 'New listing' }).click();
  await page.getByRole('heading', { name: 'New listing' }).waitFor();
  await page.getByText('Save a draft first, then add files.').waitFor();
  await page.getByLabel('Title').fill(title);
  await page.getByLabel('Description').fill(description);
  await page.getByRole('radio', { name: 'Visual support' }).click();
  await page.getByRole('checkbox', { name: 'K–2' }).click();
  await page.getByLabel('Price in dollars').fill(price);
  await page.getByRole('button', { name: 'Save draft' }).click();
  await page.getByText('Saved.').waitFor();
  assert.match(page.url(), /\/listing\/edit\?id=[0-9a-f-]{36}$/);
  assert.equal(await page.getByRole('button', { name: 'Send for review' }).isDisabled(), true);
  for (const [button, name, text] of files) await pickFile(page, button, name, 'application/pdf', text);
  await expectAccessible(page, 'listing editor, with files');
  const id = new URL(page.url()).searchParams.get('id');
  await page.getByRole('button', { name: 'Send for review' }).click();
  await page.getByText('Sent for review').waitFor();
  return id;
}

test('a teacher sells, another finds, claims and buys, and the wrong people get no paid file', async () => {
  const oak = addSchool('Oak Elementary');
  const pine = addSchool('Pine Middle');
  const seller = addMember(oak, 'case_manager', 'Rosa Lopez');
  const buyer = addMember(pine, 'gen_ed_teacher', 'Ben Ortiz');
  const onlooker = addMember(pine, 'para', 'Ola Park');
  const family = addMember(oak, 'guardian', 'Fay Moss');

  // The seller: a profile, test payouts, a free and a paid listing.
  const page = await freshPage();
  await openSignedIn(page, '/market', seller.email);
  await page.getByRole('heading', { name: 'Marketplace' }).waitFor();
  await page.getByText('Nothing here yet').waitFor();
  // This server runs the test checkout, and every marketplace screen says so.
  await page.getByText('Test mode: no money moves').waitFor();
  await expectAccessible(page, 'market, browse, empty');
  await page.getByRole('radio', { name: 'Sell' }).click();
  await page.getByText('Share or sell your resources').waitFor();
  await expectAccessible(page, 'sell, no seller profile');
  await page.getByLabel('Seller name').fill('Ms. Lopez’s Resource Room');
  await page.getByRole('button', { name: 'Create seller profile' }).click();
  await page.getByText('Free listings only').waitFor();
  await page.getByText('You haven’t made any listings yet.').waitFor();
  await page.getByRole('button', { name: 'Set up payouts with Stripe' }).click();
  await page.getByText('Test mode: no money moves').waitFor();
  await page.getByRole('button', { name: 'Complete test payout setup' }).click();
  await page.waitForURL((url) => url.pathname === '/market' && url.searchParams.get('seller') === 'payouts');
  await page.getByText('Can sell').waitFor();
  await page.getByText('0 sales · about $0 after Velmora’s fee, before Stripe’s card fee.').waitFor();
  await expectAccessible(page, 'sell, payouts connected');

  const freeId = await makeListing(page, {
    title: 'Visual schedule cards',
    description: 'Picture cards for morning routines, with a printable board and a short guide for families.',
    price: '0',
    files: [['Add file', 'Schedule cards.pdf', '%PDF free cards']],
  });
  await page.getByRole('radio', { name: 'Sell' }).click();
  const paidId = await makeListing(page, {
    title: 'Fraction goal pack',
    description: 'Ten measurable fraction goals with data sheets, progress monitors and answer keys included.',
    price: '$4.50',
    files: [['Add file', 'Unit 3: Fractions (final).pdf', '%PDF paid goals'], ['Add free preview', 'Sample page.pdf', '%PDF sample']],
  });
  assert.equal(sql(`select status from public.listings where id = ${quoted(paidId)}`), 'pending_review');
  assert.match(sql(`select storage_path from public.listing_files where listing_id = ${quoted(paidId)} and not is_preview`),
    /\/\d+-Unit 3_ Fractions _final_\.pdf$/);
  // A moderator's approval (moderation has no screens yet).
  sql(`update public.listings set status = 'published' where id in (${quoted(freeId)}, ${quoted(paidId)})`);
  await page.reload();
  await page.getByRole('radio', { name: 'Sell' }).click();
  await page.getByRole('button', { name: 'Edit Fraction goal pack' }).getByText('Live').waitFor();

  // The buyer, narrow and dark: search, filter, claim, buy, download.
  const shopper = await freshPage({ width: 420, height: 800 });
  await shopper.emulateMedia({ colorScheme: 'dark' });
  await openSignedIn(shopper, '/market', buyer.email);
  await shopper.getByRole('button', { name: /^Fraction goal pack, \$4\.50/ }).waitFor();
  await expectAccessible(shopper, 'market, browse, narrow dark');
  await shopper.getByLabel('Search').fill('schedules');
  await shopper.getByRole('button', { name: /^Visual schedule cards, Free/ }).waitFor();
  assert.equal(await shopper.getByRole('button', { name: /^Fraction goal pack/ }).count(), 0);
  await shopper.getByLabel('Search').fill('');
  await shopper.getByRole('radio', { name: 'Paid' }).click();
  await shopper.getByRole('button', { name: /^Visual schedule cards/ }).waitFor({ state: 'detached' });
  await shopper.getByRole('radio', { name: 'All', exact: true }).click();
  await shopper.getByRole('radio', { name: 'My library' }).click();
  await shopper.getByText('Your library is empty').waitFor();
  await expectAccessible(shopper, 'library, empty');

  await shopper.goto(`${BASE}/listing/${freeId}`);
  await shopper.getByRole('button', { name: 'Add to my library' }).click();
  await shopper.getByText('In your library').waitFor();
  await expectAccessible(shopper, 'free listing, claimed');

  await shopper.goto(`${BASE}/listing/${paidId}`);
  await shopper.getByRole('heading', { name: 'What’s included' }).waitFor();
  assert.equal(await shopper.getByRole('button', { name: 'Download Unit 3: Fractions (final).pdf' }).count(), 0);
  await shopper.getByRole('button', { name: 'Download Sample page.pdf' }).waitFor();
  await expectAccessible(shopper, 'paid listing, not bought');
  await shopper.getByRole('button', { name: 'Buy for $4.50' }).click();
  await shopper.getByText('Test mode: no money moves').waitFor();
  await shopper.getByRole('button', { name: 'Cancel' }).click();
  await shopper.waitForURL((url) => url.pathname === `/listing/${paidId}`);
  await shopper.getByRole('button', { name: 'Buy for $4.50' }).click();
  await shopper.getByRole('button', { name: /Pay \$4\.50/ }).click();
  await shopper.waitForURL((url) => url.pathname === '/market' && url.searchParams.has('purchased'));
  await shopper.getByText('Thanks for your purchase! It’s in your library.').waitFor();
  await shopper.getByRole('button', { name: 'Open Fraction goal pack' }).waitFor();
  await shopper.getByRole('button', { name: 'Open Visual schedule cards' }).waitFor();
  await expectAccessible(shopper, 'library, after buying');
  // A payment the server is checking, and one paid back, stay in the library with their state.
  sql(`update public.purchases set status = 'checking' where buyer_id = ${quoted(buyer.userId)} and amount_cents = 450 and status = 'paid'`);
  await shopper.reload();
  await shopper.getByRole('button', { name: /^Open Fraction goal pack, .*Payment being checked$/ }).waitFor();
  sql(`update public.purchases set status = 'paid' where buyer_id = ${quoted(buyer.userId)} and status = 'checking'`);
  await shopper.reload();
  await shopper.getByRole('button', { name: /^Open Fraction goal pack(?!.*Payment being checked)/ }).waitFor();
  assert.equal(sql(`select string_agg(status || ' ' || amount_cents || ' ' || platform_fee_cents, ',' order by amount_cents, status)
                    from public.purchases where buyer_id = ${quoted(buyer.userId)}`), 'paid 0 0,expired 450 68,paid 450 68');

  await shopper.getByRole('button', { name: 'Open Fraction goal pack' }).click();
  await shopper.getByRole('heading', { name: 'Files' }).waitFor();
  const [download] = await Promise.all([
    shopper.waitForEvent('download'),
    shopper.getByRole('button', { name: 'Download Unit 3: Fractions (final).pdf' }).click(),
  ]);
  const stream = await download.createReadStream();
  let bytes = '';
  for await (const chunk of stream) bytes += chunk;
  assert.equal(bytes, '%PDF paid goals');

  // The seller sees the sale in the earnings line.
  await page.reload();
  await page.getByRole('radio', { name: 'Sell' }).click();
  await page.getByText('1 sale · about $3.82 after Velmora’s fee, before Stripe’s card fee.').waitFor();

  // The wrong people: a colleague who has not bought it, a family member, and nobody signed in.
  const paidPath = sql(`select storage_path from public.listing_files where listing_id = ${quoted(paidId)} and not is_preview`);
  for (const [who, email] of [['colleague', onlooker.email], ['family', family.email]]) {
    const other = await freshPage();
    await openSignedIn(other, `/listing/${paidId}`, email);
    await other.getByRole('button', { name: 'Buy for $4.50' }).waitFor();
    assert.equal(await other.getByRole('button', { name: 'Download Unit 3: Fractions (final).pdf' }).count(), 0, who);
    if (who === 'family') {
      await other.goto(`${BASE}/market`);
      await other.getByRole('heading', { name: 'Resources' }).waitFor();
      assert.equal(await other.getByRole('radio', { name: 'Sell' }).count(), 0);
    }
    assert.deepEqual(await readAsPageUser(other, 'purchases?select=id'), [], who);
    const signed = await other.evaluate(async ({ base, path, key }) => {
      const stored = Object.keys(localStorage).find((k) => k.endsWith('auth-token'));
      const token = JSON.parse(localStorage.getItem(stored)).access_token;
      const answer = await fetch(`${base}/storage/v1/object/sign/marketplace-files/${path}`, {
        method: 'POST',
        headers: { apikey: key, authorization: `Bearer ${token}`, 'content-type': 'application/json' },
        body: JSON.stringify({ expiresIn: 600 }),
      });
      const direct = await fetch(`${base}/storage/v1/object/authenticated/marketplace-files/${path}`, { headers: { apikey: key, authorization: `Bearer ${token}` } });
      return [answer.status, direct.status];
    }, { base: BASE, path: paidPath, key: PUBLISHABLE_KEY });
    assert.ok(signed.every((status) => status >= 400), `${who}: ${signed}`);
  }
  const signedOut = await fetch(`${BASE}/storage/v1/object/public/marketplace-files/${paidPath}`, { headers: { apikey: PUBLISHABLE_KEY } });
  assert.ok(signedOut.status >= 400);
});

test('on a server without payments, paid resources say so instead of offering Buy or a price', async () => {
  const seller = addMember(addSchool('Birch Elementary'), 'case_manager', 'Ana Silva');
  const buyer = addMember(addSchool('Cedar Middle'), 'gen_ed_teacher', 'Cal Reyes');
  sql(`insert into public.seller_accounts (user_id, display_name) values (${quoted(seller.userId)}, 'Ms. Silva');
       insert into public.seller_payouts (user_id, provider_account_id, charges_enabled) values (${quoted(seller.userId)}, 'acct_off', true);
       insert into public.listings (seller_id, title, description, price_cents, status) values (${quoted(seller.userId)},
         'Sight word games', 'Twelve sight word games with printable boards and a short guide for families.', 300, 'published')`);
  const listingId = sql(`select id from public.listings where title = 'Sight word games'`);
  // The server under test runs the test checkout; the mode is what the client is told.
  const off = async (route) => {
    if (route.request().method() === 'POST' && (route.request().postData() ?? '').includes('"status"')) {
      await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: true, payments: 'off' }) });
    } else {
      await route.fallback();
    }
  };
  const page = await freshPage({ width: 420, height: 800 });
  await page.route('**/functions/v1/marketplace', off);
  await openSignedIn(page, `/listing/${listingId}`, buyer.email);
  await page.getByText('Paid resources aren’t set up on this server.').waitFor();
  assert.equal(await page.getByRole('button', { name: /^Buy for/ }).count(), 0);
  assert.equal(await page.getByText('Test mode: no money moves').count(), 0);
  await expectAccessible(page, 'paid listing, payments off');

  const editor = await freshPage();
  await editor.route('**/functions/v1/marketplace', off);
  await openSignedIn(editor, '/listing/edit', seller.email);
  await editor.getByText('Paid resources aren’t set up on this server. Enter 0 to share it free.').waitFor();
  await expectAccessible(editor, 'listing editor, payments off');
});
