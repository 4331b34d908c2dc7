// What a desktop app learns about a server before talking to it, and how e-mail links asked for in
// the desktop app come back to it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  HOSTED_CLIENT_URL,
  PUBLISHABLE_KEY,
  SERVER_URL,
  follow,
  newAddress,
  newClient,
  newestMailTo,
  signUpAndConfirm,
  verifyUrlOf,
} from './auth-support.mjs';

test('the discovery document is public, cacheable and names everything a client needs', async () => {
  const response = await fetch(`${SERVER_URL}/.well-known/velmora.json`, { headers: { origin: 'velmora://localhost' } });
  assert.equal(response.status, 200);
  assert.match(response.headers.get('content-type'), /application\/json/);
  assert.match(response.headers.get('cache-control'), /public, max-age=\d+/);
  assert.equal(response.headers.get('access-control-allow-origin'), '*');
  const document = await response.json();
  const origin = new URL(SERVER_URL).origin;
  assert.equal(document.api_url, origin);
  assert.equal(document.realtime_url, `${origin.replace(/^http/, 'ws')}/realtime/v1`);
  assert.equal(document.publishable_key, PUBLISHABLE_KEY);
  assert.equal(new URL(document.web_url).origin, new URL(HOSTED_CLIENT_URL).origin);
  assert.match(document.site_url, /^https?:\/\//);
  assert.match(document.version, /^\d+\.\d+\.\d+/);
  assert.equal(typeof document.features.assistant, 'boolean');
  assert.ok(Array.isArray(document.features.translation));
  assert.ok(['live', 'test', 'off'].includes(document.features.payments));

  const head = await fetch(`${SERVER_URL}/.well-known/velmora.json`, { method: 'HEAD' });
  assert.equal(head.status, 200);
  const post = await fetch(`${SERVER_URL}/.well-known/velmora.json`, { method: 'POST', body: '{}' });
  assert.equal(post.status, 404);
});

test('links asked for in the desktop app return to it; other schemes and hosts fall back', async () => {
  const address = newAddress();
  const password = 'desktop password 7';
  await signUpAndConfirm(newClient(), address, password, { full_name: 'Ana' });

  const desktop = newClient();
  const asked = await desktop.auth.resetPasswordForEmail(address, { redirectTo: 'velmora://localhost/reset-password' });
  assert.equal(asked.error, null);
  const verifyUrl = verifyUrlOf(await newestMailTo(address));
  assert.equal(verifyUrl.searchParams.get('redirect_to'), 'velmora://localhost/reset-password');

  // A tampered copy of the link with another target is refused before the real one is used.
  for (const foreign of [
    'velmora://localhost.evil.example/',
    'velmora://localhost@evil.example/',
    'velmora://localhost:1/',
    'velmorax://localhost/',
    'file:///etc/passwd',
    'javascript:alert(1)',
  ]) {
    const broken = new URL(verifyUrl);
    broken.searchParams.set('token', 'not-a-token');
    broken.searchParams.set('redirect_to', foreign);
    const back = await follow(broken);
    assert.equal(back.origin, new URL(HOSTED_CLIENT_URL).origin, foreign);
  }

  const back = await follow(verifyUrl);
  assert.equal(back.protocol, 'velmora:');
  assert.equal(back.host, 'localhost');
  assert.equal(back.pathname, '/reset-password');
  const recovered = await desktop.auth.exchangeCodeForSession(back.searchParams.get('code'));
  assert.equal(recovered.error, null);
});

test('the six-digit code in the e-mail finishes recovery and confirmation without the link', async () => {
  const address = newAddress();
  const password = 'code password 3';
  await signUpAndConfirm(newClient(), address, password, { full_name: 'Ana' });
  const client = newClient();
  assert.equal((await client.auth.resetPasswordForEmail(address, { redirectTo: 'velmora://localhost/reset-password' })).error, null);
  const mail = await newestMailTo(address);
  const code = mail.text.match(/enter this code: (\d{6})/)[1];

  const wrong = await client.auth.verifyOtp({ email: address, token: code === '000000' ? '111111' : '000000', type: 'recovery' });
  assert.equal(wrong.error.code, 'otp_expired');
  const verified = await client.auth.verifyOtp({ email: address, token: code, type: 'recovery' });
  assert.equal(verified.error, null);
  assert.equal(verified.data.user.email, address);
  // The link of the same e-mail is used up with the code.
  const back = await follow(verifyUrlOf(mail));
  assert.equal(back.searchParams.get('error_code'), 'otp_expired');

  const newcomer = newAddress();
  const signUp = newClient();
  assert.equal((await signUp.auth.signUp({ email: newcomer, password, options: { emailRedirectTo: 'velmora://localhost/' } })).error, null);
  const confirmation = await newestMailTo(newcomer);
  const signupCode = confirmation.text.match(/enter this code: (\d{6})/)[1];
  const confirmed = await signUp.auth.verifyOtp({ email: newcomer, token: signupCode, type: 'signup' });
  assert.equal(confirmed.error, null);
  assert.ok(confirmed.data.session.access_token);
});
