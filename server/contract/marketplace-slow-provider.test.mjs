// A payment provider that answers after 20 seconds must not stop the server: checkouts wait for
// it with no database connection or row lock held, and only so many wait at once, so the other
// requests keep being answered meanwhile.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fakePaymentProvider } from './fake-payment-provider.mjs';
import { ownServer } from './own-server.mjs';
import { serverPeople } from './server-people.mjs';

const provider = await fakePaymentProvider();
// Two pooled connections and two request workers: one slow call holding either would be half
// the server.
const server = await ownServer({ name: 'slow-payments', args: ['--pool-size', '2'], env: provider.env });
await server.start();

const { clientFor, person } = serverPeople(server, 'slow');

test('a provider answering after 20 s holds no pooled connection; other requests keep answering', async () => {
  const service = clientFor({ role: 'service_role' });
  const seller = person('seller');
  server.sql(`insert into public.seller_accounts (user_id, display_name) values ('${seller.id}', 'Slow Seller');
    insert into public.seller_payouts (user_id, provider_account_id, charges_enabled) values ('${seller.id}', 'acct_slow', true);`);
  const { data: [listing] } = await service.from('listings').insert({ seller_id: seller.id, title: 'Slow pack',
    description: 'A description long enough for the listing checks of the marketplace.', price_cents: 500, status: 'published' }).select('id');
  const buyers = [person('a'), person('b')];

  provider.state.delayMs = 20000;
  const started = Date.now();
  const checkouts = buyers.map((b) => b.client.functions.invoke('marketplace', { body: { action: 'checkout', listingId: listing.id } }));
  await new Promise((resolve) => setTimeout(resolve, 1500));
  try {
    // While the provider keeps the checkout waiting: no transaction is left open, and reads answer.
    const waiting = server.sql(`select count(*) from pg_stat_activity where state like 'idle in transaction%'`);
    assert.equal(waiting, '0');
    for (let round = 0; round < 3; round += 1) {
      const asked = Date.now();
      const { data, error } = await service.from('listings').select('id').eq('id', listing.id);
      assert.equal(error, null);
      assert.equal(data.length, 1);
      assert.ok(Date.now() - asked < 5000, `a read waited ${Date.now() - asked} ms behind the provider`);
    }
    assert.ok(Date.now() - started < 15000);
  } finally {
    provider.state.delayMs = 0;
  }
  // One checkout waited for the provider and got its page; the other found every provider slot
  // taken and was told to try again instead of taking the last worker.
  const answers = await Promise.all(checkouts);
  const pages = answers.filter((a) => a.data?.url);
  assert.equal(pages.length, 1, JSON.stringify(answers.map((a) => a.data ?? a.error?.message)));
  const busy = answers.find((a) => a.error);
  assert.equal(busy.error.context.status, 503);
  assert.equal((await busy.error.context.json()).message, 'Payments are busy right now. Please try again in a moment.');
});
