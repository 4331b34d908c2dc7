// The marketplace with a payment provider configured: a fake provider started here records what
// the server asks of it, and signed webhooks from the test decide what is granted.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHmac, randomUUID } from 'node:crypto';
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { ownServer } from './own-server.mjs';
import { publishableKey, serverBin, signToken } from './helpers.mjs';

const WEBHOOK_SECRET = 'whsec_contract_test_only';
const asked = [];
let sessions = 0;
let accounts = 0;

const provider = createServer((request, response) => {
  let body = '';
  request.on('data', (chunk) => { body += chunk; });
  request.on('end', () => {
    const form = Object.fromEntries(new URLSearchParams(body));
    asked.push({ method: request.method, path: request.url, form, auth: request.headers.authorization });
    const reply = (status, json) => {
      response.writeHead(status, { 'content-type': 'application/json' });
      response.end(JSON.stringify(json));
    };
    if (request.url === '/v1/checkout/sessions') {
      sessions += 1;
      return reply(200, { id: `cs_fake_${sessions}`, url: `https://pay.example/cs_fake_${sessions}` });
    }
    if (request.url === '/v1/accounts') {
      accounts += 1;
      return reply(200, { id: `acct_fake_${accounts}` });
    }
    if (request.url === '/v1/account_links') return reply(200, { url: 'https://connect.example/onboarding' });
    if (/^\/v1\/accounts\/[^/]+\/login_links$/.test(request.url)) return reply(200, { url: 'https://connect.example/dashboard' });
    if (/^\/v1\/accounts\/[^/]+$/.test(request.url)) return reply(200, { id: 'acct', charges_enabled: true });
    if (request.url === '/v1/refunds') return reply(200, { id: 're_1' });
    return reply(404, { error: { message: 'no such route' } });
  });
});
await new Promise((resolve) => provider.listen(0, '127.0.0.1', resolve));
after(() => provider.close());

const server = await ownServer({
  name: 'payments',
  env: {
    VELMORA_PAYMENTS_SECRET_KEY: 'sk_contract_test_only',
    VELMORA_PAYMENTS_WEBHOOK_SECRET: WEBHOOK_SECRET,
    VELMORA_PAYMENTS_API_URL: `http://127.0.0.1:${provider.address().port}`,
  },
});
await server.start();

const secret = () => readFileSync(join(server.dataDir, 'jwt-secret'), 'utf8').trim();
const options = { auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false }, realtime: { transport: WebSocket } };
const clientFor = (claims) => {
  const token = signToken({ aud: 'authenticated', exp: Math.floor(Date.now() / 1000) + 3600, ...claims }, secret());
  return createClient(server.url, publishableKey, { ...options, accessToken: async () => token });
};
const person = (name) => {
  const output = execFileSync(serverBin, ['create-user', '--data-dir', server.dataDir, '--email', `pp-${name}-${Date.now()}@example.test`,
    '--password', 'correct horse battery 1'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  const id = output.trim().split('\n').pop();
  return { id, client: clientFor({ sub: id, role: 'authenticated', session_id: randomUUID(), aal: 'aal1' }) };
};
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

function signed(event, { at = Math.floor(Date.now() / 1000), key = WEBHOOK_SECRET } = {}) {
  const body = JSON.stringify(event);
  const signature = createHmac('sha256', key).update(`${at}.${body}`).digest('hex');
  return fetch(`${server.url}/_payments/webhook`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', 'stripe-signature': `t=${at},v1=${signature}` },
    body,
  });
}

const completed = (session, amount, id = `evt_${randomUUID()}`) => ({
  id,
  type: 'checkout.session.completed',
  data: { object: { id: session, amount_total: amount, payment_status: 'paid', payment_intent: `pi_${session}` } },
});

const purchases = async (buyerId) =>
  (await must(service.from('purchases').select('status, amount_cents').eq('buyer_id', buyerId).order('created_at')))
    .map((p) => `${p.status}:${p.amount_cents}`);

before(async () => {
  service = clientFor({ role: 'service_role' });
  seller = person('seller');
  await must(service.from('seller_accounts').insert({ user_id: seller.id, display_name: 'Seller', stripe_account_id: 'acct_seller', charges_enabled: true }));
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
  assert.equal((await signed(event, { at: Math.floor(Date.now() / 1000) - 301 })).status, 400);
  assert.equal((await fetch(`${server.url}/_payments/webhook`, { method: 'POST', body: JSON.stringify(event) })).status, 400);
  assert.deepEqual(await purchases(buyer.id), ['open:1000']);

  // Another amount than the checkout's grants nothing; the same event delivered twice at once grants once.
  assert.equal((await (await signed(completed('cs_fake_1', 900))).json()).outcome, 'mismatch');
  assert.equal((await (await signed(completed('cs_unknown', 1000))).json()).outcome, 'unknown');
  const answers = await Promise.all([signed(event), signed(event), signed(event)]);
  assert.deepEqual(answers.map((a) => a.status), [200, 200, 200]);
  const outcomes = await Promise.all(answers.map((a) => a.json()));
  assert.equal(outcomes.filter((o) => o.outcome === 'granted').length, 1);
  assert.equal(outcomes.filter((o) => o.duplicate).length, 2);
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
  const refund = asked.filter((x) => x.path === '/v1/refunds').pop();
  assert.equal(refund.form.payment_intent, `pi_${old}`);

  const d = person('d');
  const open = (await checkout(d)).split('/').pop();
  await signed({ id: `evt_${randomUUID()}`, type: 'checkout.session.expired', data: { object: { id: open } } });
  assert.deepEqual(await purchases(d.id), ['expired:1200']);
});

test('payout setup makes one connected account for simultaneous calls; account updates come by webhook', async () => {
  const newcomer = person('newcomer');
  await must(service.from('seller_accounts').insert({ user_id: newcomer.id, display_name: 'Newcomer' }));
  const before = accounts;
  const answers = await Promise.all([0, 1, 2].map(() => newcomer.client.functions.invoke('marketplace', { body: { action: 'onboard' } })));
  assert.deepEqual(answers.map((a) => a.data?.url), Array(3).fill('https://connect.example/onboarding'));
  assert.equal(accounts - before, 1);
  const [{ stripe_account_id: account }] = await must(service.from('seller_accounts').select('stripe_account_id').eq('user_id', newcomer.id));
  await signed({ id: `evt_${randomUUID()}`, type: 'account.updated', data: { object: { id: account, charges_enabled: true } } });
  const [{ charges_enabled }] = await must(service.from('seller_accounts').select('charges_enabled').eq('user_id', newcomer.id));
  assert.equal(charges_enabled, true);
  const dashboard = await newcomer.client.functions.invoke('marketplace', { body: { action: 'dashboard' } });
  assert.equal(dashboard.data.url, 'https://connect.example/dashboard');
});
