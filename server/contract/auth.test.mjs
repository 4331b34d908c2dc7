// The auth service through the real JS client: sign-up, the e-mail link from the outbox, PKCE
// exchange, refresh, wrong password, recovery and sign-out; plus the answers that must reveal
// nothing (repeated sign-up), refresh-token reuse and redirects to foreign sites.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  SERVER_URL, PUBLISHABLE_KEY, HOSTED_CLIENT_URL, newClient, newAddress, newestMailTo, verifyUrlOf, follow, claimsOf,
  signUpAndConfirm,
} from './auth-support.mjs';

test('the whole cycle: sign-up, link, PKCE exchange, refresh, wrong password, recovery, sign-out', async () => {
  const client = newClient();
  const address = newAddress();
  const password = 'correct horse 7';

  const early = await newClient().auth.signInWithPassword({ email: address, password });
  assert.equal(early.error.message, 'Invalid login credentials', 'no account yet');

  const { data: signedUp, error } = await client.auth.signUp({
    email: address.toUpperCase(),
    password,
    options: { data: { full_name: 'Ana Ruiz', intended_role: 'family' }, emailRedirectTo: `${SERVER_URL}/` },
  });
  assert.equal(error, null);
  assert.equal(signedUp.session, null, 'confirmation comes first');
  assert.equal(signedUp.user.email, address);
  assert.equal(signedUp.user.email_confirmed_at, null);

  const unconfirmed = await newClient().auth.signInWithPassword({ email: address, password });
  assert.equal(unconfirmed.error.message, 'Email not confirmed');

  const confirmation = await newestMailTo(address);
  assert.equal(confirmation.kind, 'signup');
  const verifyUrl = verifyUrlOf(confirmation);
  assert.equal(verifyUrl.searchParams.get('type'), 'signup');
  const back = await follow(verifyUrl);
  assert.equal(back.origin + back.pathname, `${SERVER_URL}/`);
  const code = back.searchParams.get('code');
  assert.ok(code);

  const reused = await follow(verifyUrl);
  assert.equal(reused.searchParams.get('error_code'), 'otp_expired', 'a link works once');

  const { data: exchanged, error: exchangeError } = await client.auth.exchangeCodeForSession(code);
  assert.equal(exchangeError, null);
  const { session } = exchanged;
  assert.equal(session.token_type, 'bearer');
  assert.equal(session.expires_in, 3600);
  assert.ok(session.user.email_confirmed_at);
  assert.deepEqual(session.user.factors, []);
  assert.equal(session.user.user_metadata.full_name, 'Ana Ruiz');
  const claims = claimsOf(session.access_token);
  assert.equal(claims.sub, session.user.id);
  assert.equal(claims.role, 'authenticated');
  assert.equal(claims.aal, 'aal1');
  assert.equal(claims.email, address);
  assert.ok(claims.session_id);
  assert.equal(claims.amr[0].method, 'otp');

  const secondExchange = await newClient().auth.exchangeCodeForSession(code);
  assert.ok(secondExchange.error, 'a code is redeemed once');

  const refreshed = await client.auth.refreshSession();
  assert.equal(refreshed.error, null);
  assert.notEqual(refreshed.data.session.refresh_token, session.refresh_token);
  assert.equal(claimsOf(refreshed.data.session.access_token).session_id, claims.session_id);
  const { data: me, error: meError } = await client.auth.getUser();
  assert.equal(meError, null);
  assert.equal(me.user.id, session.user.id);

  const wrong = await newClient().auth.signInWithPassword({ email: address, password: 'not the password 1' });
  assert.equal(wrong.error.message, 'Invalid login credentials');
  assert.equal(wrong.error.code, 'invalid_credentials');
  assert.equal(wrong.error.status, 400);

  // Recovery in a second window: its link leads to /reset-password, the exchange announces
  // PASSWORD_RECOVERY, and the new password replaces the old one.
  const other = newClient();
  const events = [];
  other.auth.onAuthStateChange((event) => events.push(event));
  const asked = await other.auth.resetPasswordForEmail(address, { redirectTo: `${SERVER_URL}/reset-password` });
  assert.equal(asked.error, null);
  const recovery = await newestMailTo(address);
  assert.equal(recovery.kind, 'recovery');
  const recoveryBack = await follow(verifyUrlOf(recovery));
  assert.equal(recoveryBack.pathname, '/reset-password');
  const recovered = await other.auth.exchangeCodeForSession(recoveryBack.searchParams.get('code'));
  assert.equal(recovered.error, null);
  assert.ok(events.includes('PASSWORD_RECOVERY'));
  const newPassword = 'battery staple 8';
  const updated = await other.auth.updateUser({ password: newPassword });
  assert.equal(updated.error, null);
  assert.equal((await newClient().auth.signInWithPassword({ email: address, password })).error.message,
    'Invalid login credentials');
  assert.equal((await newClient().auth.signInWithPassword({ email: address, password: newPassword })).error, null);
  // The password change ended the first window's session: its next refresh fails.
  assert.ok((await client.auth.refreshSession()).error);

  const ended = await other.auth.signOut();
  assert.equal(ended.error, null);
  const stale = await fetch(`${SERVER_URL}/auth/v1/user`, {
    headers: { apikey: PUBLISHABLE_KEY, Authorization: `Bearer ${recovered.data.session.access_token}` },
  });
  assert.equal(stale.status, 403);
  assert.equal((await stale.json()).code, 'session_not_found');
});

test('signing up again with a registered address answers like a new sign-up and tells the owner', async () => {
  const address = newAddress();
  const { signedUp: first } = await signUpAndConfirm(newClient(), address, 'first password 1', { full_name: 'Ana' });

  const { data: again, error } = await newClient().auth.signUp({
    email: address,
    password: 'second password 2',
    options: { data: { full_name: 'Ana' }, emailRedirectTo: `${SERVER_URL}/` },
  });
  assert.equal(error, null);
  assert.equal(again.session, null);
  assert.deepEqual(Object.keys(again.user).sort(), Object.keys(first.user).sort());
  assert.notEqual(again.user.id, first.user.id, 'the real account id stays hidden');
  assert.equal(again.user.identities.length, 1);
  assert.equal(again.user.email_confirmed_at, null);

  assert.equal((await newestMailTo(address)).kind, 'already_registered');
  const signIn = await newClient().auth.signInWithPassword({ email: address, password: 'second password 2' });
  assert.equal(signIn.error.message, 'Invalid login credentials', 'the password was not replaced');
});

test('presenting a rotated refresh token again ends the whole session', async () => {
  // Confirmed with the typed code this time (POST /verify) instead of the link.
  const address = newAddress();
  const client = newClient();
  assert.equal((await client.auth.signUp({ email: address, password: 'reuse password 3' })).error, null);
  const code = (await newestMailTo(address)).text.match(/code: (\d{6})/)[1];
  const wrongCode = await client.auth.verifyOtp({ email: address, token: code === '000000' ? '111111' : '000000', type: 'signup' });
  assert.equal(wrongCode.error.status, 403);
  const { data: verified, error } = await client.auth.verifyOtp({ email: address, token: code, type: 'signup' });
  assert.equal(error, null);
  const { session } = verified;
  assert.ok(session.user.email_confirmed_at);
  const refresh = (refresh_token) =>
    fetch(`${SERVER_URL}/auth/v1/token?grant_type=refresh_token`, {
      method: 'POST',
      headers: { apikey: PUBLISHABLE_KEY, 'Content-Type': 'application/json' },
      body: JSON.stringify({ refresh_token }),
    });

  const first = await refresh(session.refresh_token);
  assert.equal(first.status, 200);
  const successor = await first.json();

  const replay = await refresh(session.refresh_token);
  assert.equal(replay.status, 400);
  assert.equal((await replay.json()).code, 'refresh_token_already_used');

  const afterReplay = await refresh(successor.refresh_token);
  assert.equal(afterReplay.status, 400, 'the legitimate successor is revoked too');
  const user = await fetch(`${SERVER_URL}/auth/v1/user`, {
    headers: { apikey: PUBLISHABLE_KEY, Authorization: `Bearer ${successor.access_token}` },
  });
  assert.equal((await user.json()).code, 'session_not_found');
});

test('verification never redirects to a foreign site', async () => {
  const address = newAddress();
  const client = newClient();
  const { error } = await client.auth.signUp({
    email: address,
    password: 'redirect password 4',
    options: { emailRedirectTo: 'https://evil.example/steal' },
  });
  assert.equal(error, null);
  const verifyUrl = verifyUrlOf(await newestMailTo(address));
  assert.equal(new URL(verifyUrl.searchParams.get('redirect_to')).origin, new URL(HOSTED_CLIENT_URL).origin);

  for (const foreign of ['https://evil.example/', `${SERVER_URL}@evil.example/`, '//evil.example/']) {
    const broken = new URL(verifyUrl);
    broken.searchParams.set('token', 'not-a-token');
    broken.searchParams.set('redirect_to', foreign);
    const back = await follow(broken);
    assert.equal(back.origin, new URL(HOSTED_CLIENT_URL).origin, foreign);
    assert.equal(back.searchParams.get('error_code'), 'otp_expired');
  }

  verifyUrl.searchParams.set('redirect_to', 'https://evil.example/');
  const back = await follow(verifyUrl);
  assert.equal(back.origin, new URL(HOSTED_CLIENT_URL).origin);
  assert.ok(back.searchParams.get('code'));
  const { error: exchangeError } = await client.auth.exchangeCodeForSession(back.searchParams.get('code'));
  assert.equal(exchangeError, null);
});

test('an address change takes effect when the link sent to the new address is followed', async () => {
  const client = newClient();
  const address = newAddress();
  await signUpAndConfirm(client, address, 'change password 9', { full_name: 'Ana' });
  const newAddressToUse = newAddress();

  const { data: asked, error } = await client.auth.updateUser(
    { email: newAddressToUse, data: { full_name: 'Ana Ruiz' } },
    { emailRedirectTo: `${SERVER_URL}/` },
  );
  assert.equal(error, null);
  assert.equal(asked.user.email, address, 'unchanged until confirmed');
  assert.equal(asked.user.new_email, newAddressToUse);
  assert.equal(asked.user.user_metadata.full_name, 'Ana Ruiz');

  const change = await newestMailTo(newAddressToUse);
  assert.equal(change.kind, 'email_change');
  const back = await follow(verifyUrlOf(change));
  const { data: exchanged, error: exchangeError } = await client.auth.exchangeCodeForSession(back.searchParams.get('code'));
  assert.equal(exchangeError, null);
  assert.equal(exchanged.session.user.email, newAddressToUse);
  assert.equal(exchanged.session.user.new_email, null);
  const signIn = await newClient().auth.signInWithPassword({ email: newAddressToUse, password: 'change password 9' });
  assert.equal(signIn.error, null);
});
