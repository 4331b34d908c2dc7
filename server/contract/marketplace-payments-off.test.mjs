// A server started without payment settings: paid listings are off, no test page exists, and a
// half configuration stops the start naming what is missing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { ownServer } from './own-server.mjs';
import { serverPeople } from './server-people.mjs';
import { serverBin } from './helpers.mjs';

// Whatever the test run sets for payments, this server gets none of it.
const env = { VELMORA_PAYMENTS: '', VELMORA_PAYMENTS_SECRET_KEY: '', VELMORA_PAYMENTS_WEBHOOK_SECRET: '', VELMORA_PAYMENTS_API_URL: '' };
const server = await ownServer({ name: 'payments-off', env });
await server.start();

const { clientFor, person } = serverPeople(server, 'off');
const call = async (who, body) => {
  const { data, error } = await who.client.functions.invoke('marketplace', { body });
  if (!error) return { status: 200, ...data };
  return { status: error.context.status, ...(await error.context.json()) };
};

test('without payment settings: no test pages, no checkout, no paid listing; free listings work', async () => {
  for (const path of ['/_payments/test/checkout/test_cs_x', '/_payments/test/onboard?token=x', '/_payments/test/earnings?token=x', '/_payments/webhook']) {
    assert.equal((await fetch(`${server.url}${path}`, { method: path.endsWith('webhook') ? 'POST' : 'GET' })).status, 404, path);
  }
  const seller = person('seller');
  const buyer = person('buyer');
  // A seller account that was able to charge under test mode before (the listing was paid then).
  server.sql(`insert into public.seller_accounts (user_id, display_name) values ('${seller.id}', 'Off Seller');
    insert into public.seller_payouts (user_id, provider_account_id, charges_enabled) values ('${seller.id}', 'acct_real', true);
    insert into public.listings (id, seller_id, title, description, price_cents, status) values
      ('00000000-0000-4000-8000-00000000000a', '${seller.id}', 'Paid pack', 'A description long enough for the listing checks of the marketplace.', 700, 'published'),
      ('00000000-0000-4000-8000-00000000000b', '${seller.id}', 'Free pack', 'A description long enough for the listing checks of the marketplace.', 0, 'published');`);

  assert.deepEqual(await call(buyer, { action: 'status' }), { status: 200, ok: true, payments: 'off' });
  const off = { ok: false, message: 'Paid resources aren’t set up on this server.' };
  for (const action of ['onboard', 'dashboard', 'refresh-seller']) {
    assert.deepEqual(await call(seller, { action }), { status: 409, ...off }, action);
  }
  assert.deepEqual(await call(buyer, { action: 'checkout', listingId: '00000000-0000-4000-8000-00000000000a' }), { status: 409, ...off });

  const [account] = (await buyer.client.from('seller_accounts').select('can_charge').eq('user_id', seller.id)).data;
  assert.equal(account.can_charge, false);
  const paid = await seller.client.from('listings').insert({ seller_id: seller.id, title: 'New paid pack',
    description: 'A description long enough for the listing checks of the marketplace.', price_cents: 500 });
  assert.equal(paid.error?.message, 'Paid resources aren’t set up on this server.');
  const free = await seller.client.from('listings').insert({ seller_id: seller.id, title: 'New free pack',
    description: 'A description long enough for the listing checks of the marketplace.', price_cents: 0 });
  assert.equal(free.error, null);
  const claimed = await buyer.client.rpc('claim_free_listing', { p_listing: '00000000-0000-4000-8000-00000000000b' });
  assert.equal(claimed.error, null);
});

test('a partial payment configuration stops the start, naming the missing setting', () => {
  const started = spawnSync(serverBin, ['serve', '--data-dir', server.dataDir, '--port', '1'], {
    env: { ...process.env, ...env, VELMORA_PAYMENTS_SECRET_KEY: 'sk_x', VELMORA_PAYMENTS_API_URL: 'https://pay.example' },
    encoding: 'utf8',
    timeout: 20000,
  });
  assert.notEqual(started.status, 0);
  assert.match(started.stderr, /VELMORA_PAYMENTS_WEBHOOK_SECRET/);
});
