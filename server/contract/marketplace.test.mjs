// The marketplace through the real client library, on a server without a payment provider: the
// checkout function and its test pages, payout setup, file access by purchase, and upload limits.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { anonClient, baseUrl, clientWithToken, createUser, publishableKey, signToken, userToken } from './helpers.mjs';

const stamp = Date.now();
const person = (name) => {
  const id = createUser(`mk-${name}-${stamp}@example.test`);
  return { id, client: clientWithToken(userToken(id)) };
};
const seller = person('seller');
const buyer = person('buyer');
const second = person('second');
const stranger = person('stranger');
const unpaid = person('unpaid');
const racer = person('racer');
const service = clientWithToken(signToken({ role: 'service_role', exp: Math.floor(Date.now() / 1000) + 3600 }));

const description = 'A description long enough for the listing checks of the marketplace.';

async function must(promise) {
  const { data, error } = await promise;
  if (error) throw new Error(JSON.stringify(error));
  return data;
}

async function listing(ownerId, fields) {
  const [row] = await must(service.from('listings').insert({ seller_id: ownerId, title: 'Fraction pack', description, ...fields }).select('id'));
  return row.id;
}

async function addFile(owner, listingId, name, body, isPreview = false) {
  const path = `${owner.id}/${listingId}/${Date.now()}-${name}`;
  await must(owner.client.storage.from('marketplace-files').upload(path, new Blob([body], { type: 'application/pdf' })));
  await must(owner.client.from('listing_files').insert({ listing_id: listingId, storage_path: path, filename: name, is_preview: isPreview }));
  return path;
}

const call = async (who, body) => {
  const { data, error } = await who.client.functions.invoke('marketplace', { body });
  if (!error) return { status: 200, ...data };
  return { status: error.context.status, ...(await error.context.json()) };
};

const form = (url) => fetch(url, { method: 'POST', redirect: 'manual' });
const purchasesOf = async (buyerId, listingId) =>
  must(service.from('purchases').select('status, amount_cents, platform_fee_cents').eq('buyer_id', buyerId).eq('listing_id', listingId).order('created_at'));

await must(service.from('seller_accounts').insert([
  { user_id: seller.id, display_name: 'Ms. Seller' },
  { user_id: unpaid.id, display_name: 'No Payouts' },
]));
await must(service.from('seller_payouts').insert({ user_id: seller.id, provider_account_id: `test_acct_${stamp}`, charges_enabled: true }));
const paid = await listing(seller.id, { price_cents: 450, status: 'published' });
const free = await listing(seller.id, { price_cents: 0, status: 'published' });
const paidPath = await addFile(seller, paid, 'goals.pdf', 'the paid goals');
const previewPath = await addFile(seller, paid, 'sample.pdf', 'a sample page', true);
await must(service.from('listings').update({ status: 'published' }).in('id', [paid, free]));
const unpaidListing = await listing(unpaid.id, { price_cents: 0, status: 'published' });
await must(service.from('listings').update({ price_cents: 300 }).eq('id', unpaidListing));

test('checkout fixes amount and fee, a double click gets one page, and the test Pay grants once', async () => {
  assert.notEqual((await buyer.client.storage.from('marketplace-files').createSignedUrl(paidPath, 60)).error, null);
  const [a, b] = await Promise.all([call(buyer, { action: 'checkout', listingId: paid }), call(buyer, { action: 'checkout', listingId: paid })]);
  assert.equal(a.ok, true);
  assert.equal(a.url, b.url);
  assert.match(a.url, /\/_payments\/test\/checkout\/test_cs_/);
  assert.deepEqual(await purchasesOf(buyer.id, paid), [{ status: 'open', amount_cents: 450, platform_fee_cents: 68 }]);

  const page = await fetch(a.url);
  assert.equal(page.status, 200);
  const html = await page.text();
  assert.match(html, /Test mode: no money moves/);
  assert.match(html, /\$4\.50/);

  const payments = await Promise.all([form(`${a.url}/pay`), form(`${a.url}/pay`)]);
  for (const answer of payments) {
    assert.equal(answer.status, 303);
    assert.match(answer.headers.get('location'), /\/market\?purchased=[0-9a-f-]{36}$/);
  }
  assert.deepEqual(await purchasesOf(buyer.id, paid), [{ status: 'paid', amount_cents: 450, platform_fee_cents: 68 }]);
  const [{ sales_count }] = await must(service.from('listings').select('sales_count').eq('id', paid));
  assert.equal(sales_count, 1);

  const signed = await must(buyer.client.storage.from('marketplace-files').createSignedUrl(paidPath, 600, { download: true }));
  const file = await fetch(signed.signedUrl);
  assert.equal(await file.text(), 'the paid goals');
  assert.match(file.headers.get('content-disposition') ?? '', /attachment/);
});

test('simultaneous first checkouts of a listing share one page', async () => {
  // The second call waits for the first one's checkout and must answer with its page.
  for (let round = 0; round < 8; round += 1) {
    const fresh = await listing(seller.id, { price_cents: 250, status: 'published' });
    const answers = await Promise.all([1, 2, 3].map(() => call(racer, { action: 'checkout', listingId: fresh })));
    assert.deepEqual(answers.map((a) => a.url), answers.map(() => answers[0].url), JSON.stringify(answers));
    assert.equal((await purchasesOf(racer.id, fresh)).length, 1);
    await must(service.from('listings').delete().eq('id', fresh));
  }
});

test('checkout refusals carry a message the app shows', async () => {
  const missing = '00000000-0000-4000-8000-000000000000';
  const cases = [
    [seller, { action: 'checkout', listingId: paid }, 409, 'This is your own listing.'],
    [stranger, { action: 'checkout', listingId: free }, 409, 'This resource is free. Add it to your library instead.'],
    [stranger, { action: 'checkout', listingId: missing }, 404, 'This resource isn’t available.'],
    [buyer, { action: 'checkout', listingId: paid }, 409, 'This resource is already in your library.'],
    [stranger, { action: 'checkout', listingId: unpaidListing }, 409, 'This seller can’t take payments right now.'],
    [stranger, { action: 'checkout', listingId: 'not-a-uuid' }, 400, 'Say which listing to buy.'],
    [stranger, { action: 'refund-me' }, 400, 'Unknown action.'],
    [stranger, { nothing: true }, 400, 'Say which action to run.'],
    [stranger, { action: 'dashboard' }, 409, 'Set up payouts first.'],
    [stranger, { action: 'onboard' }, 409, 'Create a seller profile first.'],
  ];
  for (const [who, body, status, message] of cases) {
    assert.deepEqual(await call(who, body), { status, ok: false, message }, JSON.stringify(body));
  }
  const signedOut = await anonClient().functions.invoke('marketplace', { body: { action: 'checkout', listingId: paid } });
  assert.equal(signedOut.error.context.status, 401);
});

test('cancel closes the checkout; a price change or a listing taken off mid-checkout still grants the fixed amount', async () => {
  const first = await call(second, { action: 'checkout', listingId: paid });
  const cancelled = await form(`${first.url}/cancel`);
  assert.equal(cancelled.status, 303);
  assert.match(cancelled.headers.get('location'), new RegExp(`/listing/${paid}$`));
  assert.equal((await fetch(first.url)).status, 410);

  const again = await call(second, { action: 'checkout', listingId: paid });
  assert.notEqual(again.url, first.url);
  await must(service.from('listings').update({ price_cents: 900 }).eq('id', paid));
  await must(service.from('listings').update({ status: 'draft' }).eq('id', paid));
  assert.equal((await form(`${again.url}/pay`)).status, 303);
  assert.deepEqual((await purchasesOf(second.id, paid)).map((p) => `${p.status} ${p.amount_cents}`), ['expired 450', 'paid 450']);
  // A buyer still reads a listing taken off the marketplace and its files.
  assert.equal((await second.client.storage.from('marketplace-files').createSignedUrl(paidPath, 60)).error, null);
  await must(service.from('listings').update({ status: 'published', price_cents: 450 }).eq('id', paid));
});

test('a return address grants nothing, and unknown checkout pages are not found', async () => {
  const checkout = await call(stranger, { action: 'checkout', listingId: paid });
  const [{ id }] = await must(service.from('purchases').select('id').eq('buyer_id', stranger.id).eq('status', 'open'));
  await fetch(`${baseUrl}/market?purchased=${id}`);
  assert.deepEqual((await purchasesOf(stranger.id, paid)).map((p) => p.status), ['open']);
  assert.equal((await fetch(`${baseUrl}/_payments/test/checkout/test_cs_forged`)).status, 404);
  assert.equal((await form(`${baseUrl}/_payments/test/checkout/test_cs_forged/pay`)).status, 404);
  assert.equal((await fetch(`${checkout.url}/pay`)).status, 404, 'Pay is a POST form only');
  // Without a configured provider there is no webhook to call.
  const hook = await fetch(`${baseUrl}/_payments/webhook`, { method: 'POST', body: '{}' });
  assert.equal(hook.status, 404);
});

test('a non-buyer gets no paid file by any address; previews reach every signed-in user', async () => {
  const files = stranger.client.storage.from('marketplace-files');
  assert.notEqual((await files.createSignedUrl(paidPath, 60)).error, null);
  assert.notEqual((await files.download(paidPath)).error, null);
  assert.equal((await files.createSignedUrls([paidPath], 60)).data?.[0]?.signedUrl ?? null, null);
  const publicPath = await fetch(`${baseUrl}/storage/v1/object/public/marketplace-files/${paidPath}`, { headers: { apikey: publishableKey } });
  assert.ok(publicPath.status >= 400, `public path answered ${publicPath.status}`);
  const signedOut = await fetch(`${baseUrl}/storage/v1/object/marketplace-files/${paidPath}`, { headers: { apikey: publishableKey } });
  assert.ok(signedOut.status >= 400);
  assert.notEqual((await anonClient().storage.from('marketplace-files').createSignedUrl(paidPath, 60)).error, null);
  assert.equal((await files.createSignedUrl(previewPath, 60)).error, null);

  const link = await must(buyer.client.storage.from('marketplace-files').createSignedUrl(paidPath, 1));
  const tampered = link.signedUrl.replace(/token=([^&]+)/, (_, token) => `token=${token.slice(0, -2)}xx`);
  assert.ok((await fetch(tampered)).status >= 400, 'a tampered link');
  const otherPath = new URL(link.signedUrl);
  otherPath.pathname = otherPath.pathname.replace(paidPath, previewPath.replace('sample', 'other'));
  assert.ok((await fetch(otherPath)).status >= 400, 'a link moved to another object');
  await new Promise((resolve) => setTimeout(resolve, 2100));
  assert.ok((await fetch(link.signedUrl)).status >= 400, 'an expired link');
});

test("file rows point only at the seller's own stored objects, with names as given", async () => {
  const hostile = 'Unit 3: <script>alert(1)</script> & "final".pdf';
  const path = await addFile(seller, free, hostile, 'free resource');
  const [row] = await must(seller.client.from('listing_files').select('filename, size_bytes, mime_type').eq('storage_path', path));
  assert.deepEqual(row, { filename: hostile, size_bytes: 13, mime_type: 'application/pdf' });
  // A live listing that gains a file goes back to review.
  assert.deepEqual(await must(service.from('listings').select('status').eq('id', free)), [{ status: 'pending_review' }]);
  const cases = [
    [stranger, { listing_id: free, storage_path: path, filename: 'steal.pdf' }],
    [seller, { listing_id: free, storage_path: paidPath, filename: 'moved.pdf' }],
    [seller, { listing_id: free, storage_path: `${seller.id}/${free}/never-uploaded.pdf`, filename: 'ghost.pdf' }],
    [seller, { listing_id: free, storage_path: path.replace(hostile, 'x'), filename: 'bad\u0007name.pdf' }],
  ];
  for (const [who, fields] of cases) {
    assert.notEqual((await who.client.from('listing_files').insert(fields)).error, null, JSON.stringify(fields));
  }
  const elsewhere = await stranger.client.storage.from('marketplace-files').upload(`${seller.id}/${free}/planted.pdf`, new Blob(['x'], { type: 'application/pdf' }));
  assert.notEqual(elsewhere.error, null);
});

test('files up to 100 MiB are stored; one byte more and the wrong types are refused clearly', async () => {
  const files = seller.client.storage.from('marketplace-files');
  const limit = 100 * 1024 * 1024;
  const big = await files.upload(`${seller.id}/${free}/big.pdf`, new Blob([Buffer.alloc(limit)], { type: 'application/pdf' }));
  assert.equal(big.error, null);
  const over = await files.upload(`${seller.id}/${free}/over.pdf`, new Blob([Buffer.alloc(limit + 1)], { type: 'application/pdf' }));
  assert.equal(over.error?.statusCode, '413');
  const html = await files.upload(`${seller.id}/${free}/page.html`, new Blob(['<p>'], { type: 'text/html' }));
  assert.equal(html.error?.statusCode, '415');
  const covers = seller.client.storage.from('marketplace-covers');
  assert.equal((await covers.upload(`${seller.id}/${free}/cover-1.pdf`, new Blob(['x'], { type: 'application/pdf' }))).error?.statusCode, '415');
  assert.equal((await covers.upload(`${seller.id}/${free}/cover-1.png`, new Blob(['png'], { type: 'image/png' }))).error, null);
  const cover = await fetch(`${baseUrl}/storage/v1/object/public/marketplace-covers/${seller.id}/${free}/cover-1.png`);
  assert.equal(cover.status, 200);
});

test('payout setup makes one connected account even when asked twice at once, and the test pages need their seller token', async () => {
  const newcomer = person('newcomer');
  await must(service.from('seller_accounts').insert({ user_id: newcomer.id, display_name: 'New Seller' }));
  const [a, b] = await Promise.all([call(newcomer, { action: 'onboard' }), call(newcomer, { action: 'onboard' })]);
  assert.equal(a.ok && b.ok, true);
  const accounts = await must(service.from('seller_payouts').select('provider_account_id, charges_enabled').eq('user_id', newcomer.id));
  assert.match(accounts[0].provider_account_id, /^test_acct_/);
  assert.equal(accounts[0].charges_enabled, false);
  const again = await call(newcomer, { action: 'onboard' });
  assert.equal((await must(service.from('seller_payouts').select('provider_account_id').eq('user_id', newcomer.id)))[0].provider_account_id,
    accounts[0].provider_account_id);

  const page = await fetch(again.url);
  assert.equal(page.status, 200);
  assert.match(await page.text(), /Test mode: no money moves/);
  const token = new URL(again.url).searchParams.get('token');
  const forged = token.replace(newcomer.id, stranger.id);
  for (const bad of [forged, `${newcomer.id}.1.${'0'.repeat(64)}`, '']) {
    const refused = await fetch(`${baseUrl}/_payments/test/onboard`, { method: 'POST', body: new URLSearchParams({ token: bad }), redirect: 'manual' });
    assert.equal(refused.status, 403);
  }
  const done = await fetch(`${baseUrl}/_payments/test/onboard`, { method: 'POST', body: new URLSearchParams({ token }), redirect: 'manual' });
  assert.equal(done.status, 303);
  assert.match(done.headers.get('location'), /\/market\?seller=payouts$/);
  assert.equal((await must(service.from('seller_accounts').select('can_charge').eq('user_id', newcomer.id)))[0].can_charge, true);
  assert.deepEqual(await call(newcomer, { action: 'refresh-seller' }), { status: 200, ok: true });

  const dashboard = await call(seller, { action: 'dashboard' });
  const earnings = await fetch(dashboard.url);
  assert.equal(earnings.status, 200);
  assert.match(await earnings.text(), /Fraction pack/);
});
