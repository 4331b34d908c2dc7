// The auth service's answers to malformed requests (always a 4xx in the protocol's error shape,
// never a 5xx), sign-out scopes, and sign-up when the server needs no e-mail confirmation.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { SERVER_URL, PUBLISHABLE_KEY, newClient, newAddress, signUpAndConfirm } from './auth-support.mjs';
import { createUser } from './helpers.mjs';

const AUTH = `${SERVER_URL}/auth/v1`;

async function call(method, path, { body, token, raw } = {}) {
  const response = await fetch(`${AUTH}${path}`, {
    method,
    headers: {
      apikey: PUBLISHABLE_KEY,
      Authorization: `Bearer ${token ?? PUBLISHABLE_KEY}`,
      'Content-Type': 'application/json;charset=UTF-8',
    },
    body: raw ?? (body === undefined ? undefined : JSON.stringify(body)),
  });
  const text = await response.text();
  return { status: response.status, headers: response.headers, body: text ? JSON.parse(text) : null };
}

test('malformed requests get a 4xx with a code and a message', async () => {
  const challenge = 'x'.repeat(43);
  const forged = ['eyJhbGciOiJub25lIn0', 'eyJzdWIiOiJ4In0', ''].join('.');
  const cases = [
    ['POST', '/signup', { raw: '{"email":' }, 400, 'bad_json'],
    ['POST', '/signup', { raw: '[1,2]' }, 400, 'bad_json'],
    ['POST', '/signup', { body: { password: 'long enough 1' } }, 400, 'validation_failed'],
    ['POST', '/signup', { body: { email: 'not-an-address', password: 'long enough 1' } }, 400, 'email_address_invalid'],
    ['POST', '/signup', { body: { email: newAddress(), password: 'short' } }, 422, 'weak_password'],
    ['POST', '/signup', { body: { email: newAddress(), password: 12345678 } }, 400, 'validation_failed'],
    ['POST', '/signup', { body: { email: newAddress(), password: 'long enough 1', data: 'x' } }, 400, 'validation_failed'],
    ['POST', '/signup', { body: { email: newAddress(), password: 'long enough 1', code_challenge: challenge } }, 400,
      'validation_failed'],
    ['POST', '/signup', { body: { email: ["a@b.example"], password: 'long enough 1' } }, 400, 'validation_failed'],
    ['POST', '/token?grant_type=password', { body: { email: newAddress() } }, 400, 'validation_failed'],
    ['POST', '/token?grant_type=magic', { body: {} }, 400, 'unsupported_grant_type'],
    ['POST', '/token?grant_type=refresh_token', { body: { refresh_token: 'nope' } }, 400, 'refresh_token_not_found'],
    ['POST', '/token?grant_type=refresh_token', { body: { refresh_token: { $ne: 1 } } }, 400, 'validation_failed'],
    ['POST', '/token?grant_type=pkce', { body: { auth_code: "' or 1=1 --", code_verifier: challenge } }, 404,
      'flow_state_not_found'],
    ['POST', '/verify', { body: { type: 'signup', token_hash: 'nope' } }, 403, 'otp_expired'],
    ['POST', '/verify', { body: { type: 'sms', token_hash: 'nope' } }, 400, 'validation_failed'],
    ['POST', '/verify', { body: { type: 'signup', email: newAddress() } }, 400, 'validation_failed'],
    ['POST', '/recover', { body: { email: '' } }, 400, 'validation_failed'],
    ['POST', '/resend', { body: { email: newAddress(), type: 'sms' } }, 400, 'validation_failed'],
    ['GET', '/user', {}, 403, 'bad_jwt'],
    ['GET', '/user', { token: forged }, 403, 'bad_jwt'],
    ['PUT', '/user', { body: { password: 'long enough 1' } }, 403, 'bad_jwt'],
    ['POST', '/logout', {}, 403, 'bad_jwt'],
    ['DELETE', '/signup', {}, 405, 'method_not_allowed'],
    ['GET', '/no-such-endpoint', {}, 404, 'not_found'],
  ];
  for (const [method, path, options, status, code] of cases) {
    const label = `${method} ${path} ${options.raw ?? JSON.stringify(options.body ?? null)}`;
    const answer = await call(method, path, options);
    assert.equal(answer.status, status, label);
    assert.equal(answer.body.code, code, label);
    assert.equal(typeof answer.body.message, 'string', label);
    assert.equal(answer.headers.get('x-supabase-api-version'), '2024-01-01', label);
  }
});

test('the password rule of the screens holds on sign-up, a password change and for operators', async () => {
  // At least 12 characters, with a letter and a digit; the client library shows the reasons.
  const cases = [
    ['short 1', ['length']],
    ['correct horse battery', ['characters']],
    ['123456789012', ['characters']],
    ['abc', ['length', 'characters']],
    ['correct horse 1', null],
  ];
  const address = newAddress();
  const { session } = await signUpAndConfirm(newClient(), address, 'first password 1');
  for (const [password, reasons] of cases) {
    const signUp = await newClient().auth.signUp({ email: newAddress(), password });
    const change = await call('PUT', '/user', { body: { password }, token: session.access_token });
    if (!reasons) {
      assert.equal(signUp.error, null, password);
      assert.equal(change.status, 200, password);
      continue;
    }
    assert.equal(signUp.error.code, 'weak_password', password);
    assert.equal(signUp.error.status, 422, password);
    assert.deepEqual(signUp.error.reasons, reasons, password);
    assert.equal(change.status, 422, password);
    assert.deepEqual([change.body.code, change.body.weak_password.reasons], ['weak_password', reasons], password);
    assert.throws(() => createUser(newAddress(), password), /at least 12 characters/, password);
  }
});

test('unknown and known addresses get the same answer from recovery and resend', async () => {
  const known = newAddress();
  await signUpAndConfirm(newClient(), known, 'known password 5');
  for (const path of ['/recover', '/resend']) {
    const answers = [];
    for (const email of [known, newAddress()]) {
      const answer = await call('POST', path, { body: { email, type: 'signup' } });
      answers.push([answer.status, answer.body]);
    }
    assert.deepEqual(answers[0], answers[1], path);
    assert.deepEqual(answers[0], [200, {}], path);
  }
});

test('sign-out scopes end the caller, the others or every session', async () => {
  const address = newAddress();
  const password = 'scopes password 6';
  await signUpAndConfirm(newClient(), address, password);
  const windows = [newClient(), newClient(), newClient()];
  for (const window of windows) {
    assert.equal((await window.auth.signInWithPassword({ email: address, password })).error, null);
  }
  const [first, second, third] = windows;

  assert.equal((await first.auth.signOut({ scope: 'others' })).error, null);
  assert.ok((await second.auth.refreshSession()).error, 'others: the second window is out');
  assert.ok((await third.auth.refreshSession()).error, 'others: the third window is out');
  assert.equal((await first.auth.refreshSession()).error, null, 'others: the caller stays in');

  const fourth = newClient();
  assert.equal((await fourth.auth.signInWithPassword({ email: address, password })).error, null);
  const { data: before } = await first.auth.getSession();
  assert.equal((await first.auth.signOut({ scope: 'local' })).error, null);
  const stale = await call('GET', '/user', { token: before.session.access_token });
  assert.equal(stale.body.code, 'session_not_found', 'local: the caller is out');
  assert.equal((await fourth.auth.refreshSession()).error, null, 'local: other windows stay in');
});

test('without e-mail confirmation, sign-up signs in and a taken address is refused', async (t) => {
  const settings = await (await fetch(`${AUTH}/settings`, { headers: { apikey: PUBLISHABLE_KEY } })).json();
  if (!settings.mailer_autoconfirm) {
    t.skip('this server asks for e-mail confirmation (VELMORA_AUTH_CONFIRM_EMAIL=false turns it off)');
    return;
  }
  const address = newAddress();
  const first = await newClient().auth.signUp({ email: address, password: 'autoconfirm password 7' });
  assert.equal(first.error, null);
  assert.ok(first.data.session.access_token);
  assert.ok(first.data.user.email_confirmed_at);
  const again = await newClient().auth.signUp({ email: address, password: 'autoconfirm password 8' });
  assert.equal(again.error.message, 'User already registered');
  assert.equal(again.error.code, 'user_already_exists');
});
