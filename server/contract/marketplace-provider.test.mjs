// The marketplace with a payment provider configured: a fake provider started here records what
// the server asks of it, and signed webhooks from the test decide what is granted.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { accountUpdated, completed, deliver, disputeClosed, disputed, expired, fakePaymentProvider, refunded } from './fake-payment-provider.mjs';
import { ownServer } from './own-server.mjs';
import { serverPeople } from './server-people.mjs';
import { serverBin } from './helpers.mjs';

const provider = await fakePaymentProvider();
const { asked } = provider.state;

const server = await ownServer({ name: 'payments', env: provider.env });
await server.start();

const { clientFor, person } = serverPeople(server, 'pp');
let service;
let seller;
let listingId;

async function must(promise) {
  const { data, error } = await promise;
  if (error) throw new Error(JSON.stringify(error));
  return data;
}

const checkout = async (who) => {
  const { data, error } = await who.client.functions.invoke('marketplace', { body: { action: 'checkout', listingId } });
  if (error) throw new Error(JSON.stringify(await error.context.json()));
  return data.url;
};

const signed = (event, options) => deliver(server.url, event, options);

const purchases = async (buyerId) =>
  (await must(service.from('purchases').select('status, amount_cents').eq('buyer_id', buyerId).order('created_at')))
    .map((p) => `${p.status}:${p.amount_cents}`);

before(async () => {
  service = clientFor({ role: 'service_role' });
  seller = person('seller');
  await must(service.from('seller_accounts').insert({ user_id: seller.id, display_name: 'Seller' }));
  await must(service.from('seller_payouts').insert({ user_id: seller.id, provider_account_id: 'acct_seller', charges_enabled: true }));
  const [row] = await must(service.from('listings').insert({ seller_id: seller.id, title: 'Goal pack',
    description: 'A description long enough for the listing checks of the marketplace.', price_cents: 1000, status: 'published' }).select('id'));
  listingId = row.id;
});

test('checkout asks the provider for the fixed amount, the fee and the seller as destination; the test pages are gone', async () => {
  const buyer = person('first');
  const url = await checkout(buyer);
  assert.equal(url, 'https://pay.example/cs_fake_1');
  const call = asked.find((a) => a.path === '/v1/checkout/sessions');
  assert.equal(call.auth, 'Bearer sk_contract_test_only');
  assert.equal(call.form['line_items[0][price_data][unit_amount]'], '1000');
  assert.equal(call.form['payment_intent_data[application_fee_amount]'], '150');
  assert.equal(call.form['payment_intent_data[transfer_data][destination]'], 'acct_seller');
  assert.match(call.form.success_url, /\/market\?purchased=[0-9a-f-]{36}$/);
  assert.match(call.form.cancel_url, new RegExp(`/listing/${listingId}$`));
  assert.equal((await fetch(`${server.url}/_payments/test/checkout/test_cs_x`)).status, 404);
  assert.equal((await fetch(`${server.url}/_payments/test/onboard?token=x`)).status, 404);

  // Forged, stale and unsigned deliveries are refused and grant nothing.
  const event = completed('cs_fake_1', 1000);
  assert.equal((await signed(event, { key: 'whsec_wrong' })).status, 400);
  // A replay signed outside the tolerance is refused even with the right key.
  assert.equal((await signed(event, { at: Math.floor(Date.now() / 1000) - 301 })).status, 400);
  assert.equal((await signed(event, { at: Math.floor(Date.now() / 1000) + 301 })).status, 400);
  assert.equal((await fetch(`${server.url}/_payments/webhook`, { method: 'POST', body: JSON.stringify(event) })).status, 400);
  assert.deepEqual(await purchases(buyer.id), ['open:1000']);

  // The same event delivered several times at once grants once.
  assert.equal((await (await signed(completed('cs_unknown', 1000))).json()).outcome, 'unknown');
  const answers = await Promise.all([signed(event), signed(event), signed(event)]);
  assert.deepEqual(answers.map((a) => a.status), [200, 200, 200]);
  const outcomes = await Promise.all(answers.map((a) => a.json()));
  assert.equal(outcomes.filter((o) => o.outcome === 'granted').length, 1);
  assert.equal(outcomes.filter((o) => o.duplicate).length, 2);
  assert.deepEqual(await purchases(buyer.id), ['paid:1000']);
  // A late expiry of the paid session changes nothing either.
  await signed(expired('cs_fake_1'));
  assert.deepEqual(await purchases(buyer.id), ['paid:1000']);
  const [{ sales_count }] = await must(service.from('listings').select('sales_count').eq('id', listingId));
  assert.equal(sales_count, 1);
});

test('two buyers at once get their own checkouts; a late second payment is refunded; an expiry closes a checkout', async () => {
  const [a, b] = [person('a'), person('b')];
  const [urlA, urlB] = await Promise.all([checkout(a), checkout(b)]);
  assert.notEqual(urlA, urlB);
  const sessionA = urlA.split('/').pop();
  const sessionB = urlB.split('/').pop();
  await signed(completed(sessionA, 1000));
  await signed(completed(sessionB, 1000));
  assert.deepEqual([...(await purchases(a.id)), ...(await purchases(b.id))], ['paid:1000', 'paid:1000']);

  // A buyer with an open checkout at the old price, a new price, a second checkout paid first,
  // then the first one's payment: that one is refunded.
  const c = person('c');
  const old = (await checkout(c)).split('/').pop();
  await must(service.from('listings').update({ price_cents: 1200 }).eq('id', listingId));
  const current = (await checkout(c)).split('/').pop();
  await signed(completed(current, 1200));
  const late = await (await signed(completed(old, 1000))).json();
  assert.equal(late.outcome, 'refund');
  assert.deepEqual(await purchases(c.id), ['refunded:1000', 'paid:1200']);
  await must(service.from('listings').update({ price_cents: 1000 }).eq('id', listingId));
  const refund = asked.filter((x) => x.path === '/v1/refunds').pop();
  assert.equal(refund.form.payment_intent, `pi_${old}`);

  const d = person('d');
  const open = (await checkout(d)).split('/').pop();
  await signed(expired(open));
  assert.deepEqual(await purchases(d.id), ['expired:1000']);
});

test('payout setup makes one connected account for simultaneous calls; account updates come by webhook', async () => {
  const newcomer = person('newcomer');
  await must(service.from('seller_accounts').insert({ user_id: newcomer.id, display_name: 'Newcomer' }));
  const before = provider.state.accounts;
  const answers = await Promise.all([0, 1, 2].map(() => newcomer.client.functions.invoke('marketplace', { body: { action: 'onboard' } })));
  assert.deepEqual(answers.map((a) => a.data?.url), Array(3).fill('https://connect.example/onboarding'));
  assert.equal(provider.state.accounts - before, 1);
  const [{ provider_account_id: account }] = await must(service.from('seller_payouts').select('provider_account_id').eq('user_id', newcomer.id));
  const now = Math.floor(Date.now() / 1000);
  await signed(accountUpdated(account, true, now));
  // An older event delivered late changes nothing.
  assert.equal((await (await signed(accountUpdated(account, false, now - 60))).json()).outcome, 'stale');
  const [{ can_charge }] = await must(service.from('seller_accounts').select('can_charge').eq('user_id', newcomer.id));
  assert.equal(can_charge, true);
  const dashboard = await newcomer.client.functions.invoke('marketplace', { body: { action: 'dashboard' } });
  assert.equal(dashboard.data.url, 'https://connect.example/dashboard');
});

test('a taxed payment is granted against its subtotal with the tax kept apart; another subtotal is refunded', async () => {
  const buyer = person('taxed');
  const session = (await checkout(buyer)).split('/').pop();
  const answer = await (await signed(completed(session, 1000, 83))).json();
  assert.equal(answer.outcome, 'granted');
  const [row] = await must(service.from('purchases').select('status, amount_cents, tax_cents').eq('buyer_id', buyer.id));
  assert.deepEqual(row, { status: 'paid', amount_cents: 1000, tax_cents: 83 });

  // A subtotal other than the checkout's: refunded through the provider, and the library says so.
  const short = person('short');
  const shortSession = (await checkout(short)).split('/').pop();
  assert.equal((await (await signed(completed(shortSession, 900, 75))).json()).outcome, 'refund');
  assert.deepEqual(await purchases(short.id), ['refunded:1000']);
  assert.equal(provider.refunds().pop().form.payment_intent, `pi_${shortSession}`);
  const library = await must(short.client.from('purchases').select('status').eq('buyer_id', short.id));
  assert.deepEqual(library, [{ status: 'refunded' }]);

  // When the provider cannot refund, the payment is being checked and moderators see why.
  provider.state.failRefunds = true;
  try {
    const stuck = person('stuck');
    const stuckSession = (await checkout(stuck)).split('/').pop();
    await signed(completed(stuckSession, 1100));
    assert.deepEqual(await purchases(stuck.id), ['checking:1000']);
    const moderator = person('moderator');
    execFileSync(serverBin, ['grant-moderator', moderator.email, '--data-dir', server.dataDir], { stdio: 'ignore' });
    const problems = await must(moderator.client.rpc('market_payment_problems'));
    const problem = problems.find((p) => p.buyer_id === stuck.id);
    assert.match(problem.problem, /paid 1100 before tax for a checkout of 1000; the refund failed/);
    assert.equal((await stuck.client.rpc('market_payment_problems')).error.code, '42501');
  } finally {
    provider.state.failRefunds = false;
  }
});

test('refunds and disputes withdraw access and the sale; events out of order change nothing twice', async () => {
  const [{ sales_count: before }] = await must(service.from('listings').select('sales_count').eq('id', listingId));
  const sales = async () => (await must(service.from('listings').select('sales_count').eq('id', listingId)))[0].sales_count - before;

  const refundedBuyer = person('refunded');
  const refundedSession = (await checkout(refundedBuyer)).split('/').pop();
  await signed(completed(refundedSession, 1000));
  assert.equal(await sales(), 1);
  const refund = refunded(refundedSession);
  await Promise.all([signed(refund), signed(refund)]);
  assert.deepEqual(await purchases(refundedBuyer.id), ['refunded:1000']);
  assert.equal(await sales(), 0);

  // A dispute takes access away until it is won; a lost one ends as refunded.
  const [won, lost] = [person('won'), person('lost')];
  const [wonSession, lostSession] = [(await checkout(won)).split('/').pop(), (await checkout(lost)).split('/').pop()];
  await signed(completed(wonSession, 1000));
  await signed(completed(lostSession, 1000));
  await signed(disputed(wonSession));
  await signed(disputed(lostSession));
  assert.deepEqual([...(await purchases(won.id)), ...(await purchases(lost.id))], ['disputed:1000', 'disputed:1000']);
  assert.equal(await sales(), 0);
  await signed(disputeClosed(wonSession, 'won'));
  await signed(disputeClosed(lostSession, 'lost'));
  assert.deepEqual([...(await purchases(won.id)), ...(await purchases(lost.id))], ['paid:1000', 'refunded:1000']);
  assert.equal(await sales(), 1);

  // A refund that overtakes the payment's completion: the completion grants nothing.
  const early = person('early');
  const earlySession = (await checkout(early)).split('/').pop();
  assert.equal((await (await signed(refunded(earlySession))).json()).outcome, 'waiting');
  assert.equal((await (await signed(completed(earlySession, 1000))).json()).outcome, 'reversed');
  assert.deepEqual(await purchases(early.id), ['refunded:1000']);
  assert.equal(await sales(), 1);
});

test('another user reads whether a seller can charge, never their provider account', async () => {
  const stranger = person('curious');
  const [shown] = await must(stranger.client.from('seller_accounts').select('*').eq('user_id', seller.id));
  assert.equal(shown.can_charge, true);
  assert.equal(JSON.stringify(shown).includes('acct_seller'), false, JSON.stringify(shown));
  assert.deepEqual(await must(stranger.client.from('seller_payouts').select('*')), []);
  const [own] = await must(seller.client.from('seller_payouts').select('provider_account_id, charges_enabled'));
  assert.deepEqual(own, { provider_account_id: 'acct_seller', charges_enabled: true });
  // Nobody but the server writes them.
  await stranger.client.from('seller_payouts').insert({ user_id: stranger.id, provider_account_id: 'acct_mine', charges_enabled: true });
  await seller.client.from('seller_payouts').update({ provider_account_id: 'acct_other' }).eq('user_id', seller.id);
  assert.deepEqual(await must(service.from('seller_payouts').select('provider_account_id').in('user_id', [seller.id, stranger.id])),
    [{ provider_account_id: 'acct_seller' }]);
});
