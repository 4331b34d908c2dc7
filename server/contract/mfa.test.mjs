// Two-step sign-in with the real client library: enrolling an authenticator, verifying codes
// computed here, the assurance level in the tokens and in getAuthenticatorAssuranceLevel(), and
// the database's own rule that staff of a workspace requiring two-step see its data only at aal2.
import assert from 'node:assert/strict';
import { createHmac, randomUUID } from 'node:crypto';
import { describe, test } from 'node:test';
import { claimsOf, newAddress, newClient } from './auth-support.mjs';
import { clientWithToken, createUser, rawRequest, signToken } from './helpers.mjs';

const PASSWORD = 'correct horse battery 1';

function base32Decode(text) {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
  let bits = '';
  for (const c of text.replace(/=+$/, '')) bits += alphabet.indexOf(c).toString(2).padStart(5, '0');
  const bytes = [];
  for (let i = 0; i + 8 <= bits.length; i += 8) bytes.push(parseInt(bits.slice(i, i + 8), 2));
  return Buffer.from(bytes);
}

// The code an authenticator app shows, `offset` 30-second steps away from now.
function totp(secret, offset = 0) {
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(Math.floor(Date.now() / 1000 / 30) + offset));
  const digest = createHmac('sha1', base32Decode(secret)).update(counter).digest();
  const at = digest[digest.length - 1] & 0x0f;
  return String((digest.readUInt32BE(at) & 0x7fffffff) % 1_000_000).padStart(6, '0');
}

async function signedIn(address) {
  const client = newClient();
  const { error } = await client.auth.signInWithPassword({ email: address, password: PASSWORD });
  assert.equal(error, null);
  return client;
}

async function newAccount() {
  const address = newAddress();
  const id = createUser(address, PASSWORD);
  return { address, id, client: await signedIn(address) };
}

async function enrol(client) {
  const { data, error } = await client.auth.mfa.enroll({ factorType: 'totp', issuer: 'Velmora', friendlyName: `Phone ${randomUUID()}` });
  assert.equal(error, null);
  return data;
}

async function level(client) {
  const { data, error } = await client.auth.mfa.getAuthenticatorAssuranceLevel();
  assert.equal(error, null);
  return [data.currentLevel, data.nextLevel];
}

async function accessToken(client) {
  return (await client.auth.getSession()).data.session.access_token;
}

// An account with a verified authenticator, signed in at aal2; `secret` makes further codes.
async function accountWithAuthenticator() {
  const account = await newAccount();
  const factor = await enrol(account.client);
  const usedCode = totp(factor.totp.secret);
  const { error } = await account.client.auth.mfa.challengeAndVerify({ factorId: factor.id, code: usedCode });
  assert.equal(error, null);
  return { ...account, factor, secret: factor.totp.secret, usedCode };
}

describe('two-step sign-in', () => {
  test('an enrolled authenticator is listed unverified and counts for nothing until verified', async () => {
    const { client, address } = await newAccount();
    const factor = await enrol(client);
    assert.equal(factor.type, 'totp');
    assert.match(factor.totp.qr_code, /^data:image\/svg\+xml;utf-8,<svg [^>]*xmlns="http:\/\/www.w3.org\/2000\/svg"/);
    assert.match(factor.totp.secret, /^[A-Z2-7]{32}$/);
    const uri = new URL(factor.totp.uri);
    assert.equal(uri.protocol, 'otpauth:');
    assert.equal(uri.host, 'totp');
    assert.equal(decodeURIComponent(uri.pathname), `/Velmora:${address}`);
    assert.equal(uri.searchParams.get('secret'), factor.totp.secret);
    assert.equal(uri.searchParams.get('issuer'), 'Velmora');

    const { data: listed } = await client.auth.mfa.listFactors();
    assert.deepEqual(listed.all.map((f) => [f.id, f.status]), [[factor.id, 'unverified']]);
    assert.deepEqual(listed.totp, []);
    assert.deepEqual(await level(client), ['aal1', 'aal1']);
    // A refresh answer carries the same list.
    const { data: refreshed } = await client.auth.refreshSession();
    assert.deepEqual(refreshed.user.factors.map((f) => f.status), ['unverified']);
  });

  test('a correct code raises the session to aal2, which survives a refresh', async () => {
    const { client, factor } = await accountWithAuthenticator();
    const claims = claimsOf(await accessToken(client));
    assert.equal(claims.aal, 'aal2');
    assert.deepEqual(claims.amr.map((entry) => entry.method), ['totp', 'password']);
    assert.deepEqual(await level(client), ['aal2', 'aal2']);
    const { data: listed } = await client.auth.mfa.listFactors();
    assert.deepEqual(listed.totp.map((f) => [f.id, f.status]), [[factor.id, 'verified']]);

    const { data: refreshed, error } = await client.auth.refreshSession();
    assert.equal(error, null);
    assert.equal(claimsOf(refreshed.session.access_token).aal, 'aal2');
    assert.ok(claimsOf(refreshed.session.access_token).amr.some((entry) => entry.method === 'totp'));
    assert.deepEqual(await level(client), ['aal2', 'aal2']);
  });

  test('a new sign-in must pass the second step; wrong and reused codes are invalid', async () => {
    const { address, factor, secret, usedCode } = await accountWithAuthenticator();
    const again = await signedIn(address);
    assert.deepEqual(await level(again), ['aal1', 'aal2']);

    const wrong = String((Number(usedCode) + 1) % 1_000_000).padStart(6, '0');
    for (const code of [usedCode, wrong, '12345', 'abcdef']) {
      const { error } = await again.auth.mfa.challengeAndVerify({ factorId: factor.id, code });
      assert.match(error?.message ?? '', /invalid/i, `code ${code}`);
      assert.equal(error.status, 422);
    }
    assert.deepEqual(await level(again), ['aal1', 'aal2']);
    // A later step's code has not been used yet (one step ahead is within the tolerance).
    const { error } = await again.auth.mfa.challengeAndVerify({ factorId: factor.id, code: totp(secret, 1) });
    assert.equal(error, null);
    assert.deepEqual(await level(again), ['aal2', 'aal2']);
  });

  test('factors are removed by their owner, verified ones only at aal2', async () => {
    const { address, factor, client: verifiedClient } = await accountWithAuthenticator();
    const atOne = await signedIn(address);
    const { error: refused } = await atOne.auth.mfa.unenroll({ factorId: factor.id });
    assert.equal(refused?.code, 'insufficient_aal');
    // Nor can a password alone add a factor of its own to pass the second step with.
    const { error: enrolRefused } = await atOne.auth.mfa.enroll({ factorType: 'totp' });
    assert.equal(enrolRefused?.code, 'insufficient_aal');

    const { data, error } = await verifiedClient.auth.mfa.unenroll({ factorId: factor.id });
    assert.equal(error, null);
    assert.equal(data.id, factor.id);
    const { data: user } = await verifiedClient.auth.getUser();
    assert.deepEqual(user.user.factors, []);

    // An abandoned, unverified factor goes at aal1, as the setup screen removes it.
    const fresh = await newAccount();
    const pending = await enrol(fresh.client);
    assert.equal((await fresh.client.auth.mfa.unenroll({ factorId: pending.id })).error, null);
    assert.deepEqual((await fresh.client.auth.mfa.listFactors()).data.all, []);
  });

  test('nobody reaches another account’s factor, and bad input is refused', async () => {
    const owner = await newAccount();
    const factor = await enrol(owner.client);
    const other = await newAccount();
    const otherToken = await accessToken(other.client);
    const ownerToken = await accessToken(owner.client);
    const call = (method, path, token, body) =>
      rawRequest(`/auth/v1${path}`, {
        method,
        headers: { authorization: `Bearer ${token}`, 'content-type': 'application/json' },
        body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
      });
    const { body: challenge } = await call('POST', `/factors/${factor.id}/challenge`, ownerToken, {});

    const cases = [
      ['someone else’s challenge', 'POST', `/factors/${factor.id}/challenge`, otherToken, {}, 404],
      ['someone else’s verify', 'POST', `/factors/${factor.id}/verify`, otherToken, { challenge_id: challenge.id, code: totp(factor.totp.secret) }, 404],
      ['someone else’s unenrol', 'DELETE', `/factors/${factor.id}`, otherToken, undefined, 404],
      ['unknown factor', 'POST', `/factors/${randomUUID()}/challenge`, ownerToken, {}, 404],
      ['factor id that is no id', 'DELETE', `/factors/1%20or%201=1`, ownerToken, undefined, 404],
      ['unknown challenge', 'POST', `/factors/${factor.id}/verify`, ownerToken, { challenge_id: randomUUID(), code: '123456' }, 404],
      ['challenge id that is no id', 'POST', `/factors/${factor.id}/verify`, ownerToken, { challenge_id: 'x', code: '123456' }, 404],
      ['verify without a code', 'POST', `/factors/${factor.id}/verify`, ownerToken, { challenge_id: challenge.id }, 400],
      ['code as a number', 'POST', `/factors/${factor.id}/verify`, ownerToken, { challenge_id: challenge.id, code: 123456 }, 400],
      ['body that is no JSON', 'POST', `/factors/${factor.id}/verify`, ownerToken, '{"challenge_id":', 400],
      ['enrol a phone', 'POST', '/factors', ownerToken, { factor_type: 'phone' }, 400],
      ['enrol with a huge name', 'POST', '/factors', ownerToken, { factor_type: 'totp', friendly_name: 'x'.repeat(500) }, 400],
      ['enrol signed out', 'POST', '/factors', 'not-a-token', { factor_type: 'totp' }, 403],
    ];
    for (const [name, method, path, token, body, status] of cases) {
      const answer = await call(method, path, token, body);
      assert.equal(answer.status, status, name);
      assert.equal(typeof answer.body?.message, 'string', name);
      assert.equal(typeof answer.body?.code, 'string', name);
    }
    // The owner's factor is untouched by all of it.
    const { data: listed } = await owner.client.auth.mfa.listFactors();
    assert.deepEqual(listed.all.map((f) => f.id), [factor.id]);
  });
});

describe('a workspace that requires two-step sign-in', () => {
  const service = () => clientWithToken(signToken({ role: 'service_role', exp: Math.floor(Date.now() / 1000) + 600 }));

  async function workspaceRequiringTwoStep(staffIds) {
    const admin = service();
    const { data: org, error } = await admin
      .from('organizations')
      .insert({ kind: 'school', name: 'Two-step School', require_staff_mfa: true })
      .select()
      .single();
    assert.equal(error, null);
    const { error: schoolError } = await admin.from('schools').insert({ org_id: org.id, name: 'North' });
    assert.equal(schoolError, null);
    const { error: memberError } = await admin
      .from('memberships')
      .insert(staffIds.map((user_id) => ({ org_id: org.id, user_id, role: 'case_manager' })));
    assert.equal(memberError, null);
    return org.id;
  }

  async function visible(client, orgId) {
    const read = async (query) => {
      const { data, error } = await query;
      assert.equal(error, null);
      return data.length;
    };
    return {
      organizations: await read(client.from('organizations').select('id').eq('id', orgId)),
      memberships: await read(client.from('memberships').select('id').eq('org_id', orgId)),
      profiles: await read(client.from('profiles').select('id')),
      schools: await read(client.from('schools').select('id').eq('org_id', orgId)),
    };
  }

  test('holds staff at aal1 to their own rows and opens the rest at aal2', async () => {
    const staff = await newAccount();
    const colleague = await newAccount();
    const orgId = await workspaceRequiringTwoStep([staff.id, colleague.id]);

    assert.deepEqual(await visible(staff.client, orgId), { organizations: 1, memberships: 1, profiles: 1, schools: 0 });

    const factor = await enrol(staff.client);
    const { error } = await staff.client.auth.mfa.challengeAndVerify({ factorId: factor.id, code: totp(factor.totp.secret) });
    assert.equal(error, null);
    assert.deepEqual(await visible(staff.client, orgId), { organizations: 1, memberships: 2, profiles: 2, schools: 1 });
  });
});
