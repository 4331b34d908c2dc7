// A stand-in for the hosted payment provider: it answers the server's calls as the real one does
// (form-encoded requests, JSON answers, the same answer for a repeated idempotency key), records
// what it was asked, and builds the signed webhook deliveries the provider would send.
import { createHmac, randomUUID } from 'node:crypto';
import { createServer } from 'node:http';
import { after } from 'node:test';

export const WEBHOOK_SECRET = 'whsec_contract_test_only';

/**
 * Starts the fake provider. `delayMs` holds every answer back (a slow provider), `failRefunds`
 * makes refunds fail as a provider can.
 */
export async function fakePaymentProvider() {
  const state = { asked: [], sessions: 0, accounts: 0, delayMs: 0, failRefunds: false };
  const remembered = new Map();
  const server = createServer((request, response) => {
    let body = '';
    request.on('data', (chunk) => { body += chunk; });
    request.on('end', async () => {
      const form = Object.fromEntries(new URLSearchParams(body));
      const key = request.headers['idempotency-key'];
      state.asked.push({ method: request.method, path: request.url, form, auth: request.headers.authorization, key });
      if (state.delayMs) await new Promise((resolve) => setTimeout(resolve, state.delayMs));
      const [status, json] = key && remembered.has(key) ? remembered.get(key) : answer(request.url);
      if (key) remembered.set(key, [status, json]);
      if (!response.destroyed) {
        response.writeHead(status, { 'content-type': 'application/json' });
        response.end(JSON.stringify(json));
      }
    });
  });
  const answer = (url) => {
    if (url === '/v1/checkout/sessions') {
      state.sessions += 1;
      return [200, { id: `cs_fake_${state.sessions}`, url: `https://pay.example/cs_fake_${state.sessions}` }];
    }
    if (url === '/v1/accounts') {
      state.accounts += 1;
      return [200, { id: `acct_fake_${state.accounts}` }];
    }
    if (url === '/v1/account_links') return [200, { url: 'https://connect.example/onboarding' }];
    if (/^\/v1\/accounts\/[^/]+\/login_links$/.test(url)) return [200, { url: 'https://connect.example/dashboard' }];
    if (/^\/v1\/accounts\/[^/]+$/.test(url)) return [200, { id: 'acct', charges_enabled: true }];
    if (url === '/v1/refunds') {
      return state.failRefunds ? [402, { error: { message: 'this payment cannot be refunded' } }] : [200, { id: `re_${randomUUID()}` }];
    }
    return [404, { error: { message: 'no such route' } }];
  };
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  after(() => server.close());
  const env = {
    VELMORA_PAYMENTS_SECRET_KEY: 'sk_contract_test_only',
    VELMORA_PAYMENTS_WEBHOOK_SECRET: WEBHOOK_SECRET,
    VELMORA_PAYMENTS_API_URL: `http://127.0.0.1:${server.address().port}`,
  };
  return { state, env, refunds: () => state.asked.filter((a) => a.path === '/v1/refunds') };
}

/** Delivers an event to the server's webhook, signed `at` (unix seconds) with `key`. */
export function deliver(serverUrl, event, { at = Math.floor(Date.now() / 1000), key = WEBHOOK_SECRET } = {}) {
  const body = JSON.stringify(event);
  const signature = createHmac('sha256', key).update(`${at}.${body}`).digest('hex');
  return fetch(`${serverUrl}/_payments/webhook`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', 'stripe-signature': `t=${at},v1=${signature}` },
    body,
  });
}

const event = (type, object, created = Math.floor(Date.now() / 1000)) => ({ id: `evt_${randomUUID()}`, type, created, data: { object } });

/** A paid checkout: `subtotal` before tax, `tax` added on top, as the provider reports them. */
export const completed = (session, subtotal, tax = 0) =>
  event('checkout.session.completed', {
    id: session,
    amount_subtotal: subtotal,
    amount_total: subtotal + tax,
    total_details: { amount_tax: tax },
    payment_status: 'paid',
    payment_intent: `pi_${session}`,
  });
export const expired = (session) => event('checkout.session.expired', { id: session });
export const refunded = (session) => event('charge.refunded', { payment_intent: `pi_${session}`, refunded: true });
export const disputed = (session) => event('charge.dispute.created', { payment_intent: `pi_${session}`, status: 'needs_response' });
export const disputeClosed = (session, status) => event('charge.dispute.closed', { payment_intent: `pi_${session}`, status });
export const accountUpdated = (account, chargesEnabled, created) =>
  event('account.updated', { id: account, charges_enabled: chargesEnabled }, created);
