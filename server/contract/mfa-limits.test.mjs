// Guessing second-step codes is slow: verification attempts are limited per account. This test
// runs its own server with the limits as configured (the shared test server raises them).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { test } from 'node:test';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { publishableKey, serverBin } from './helpers.mjs';
import { ownServer } from './own-server.mjs';

const PASSWORD = 'correct horse battery 1';
const { url, dataDir, start } = await ownServer({ name: 'mfa-limits', env: { VELMORA_AUTH_RATE_LIMIT_FACTOR: '1' } });

async function signedInWithFactor(email) {
  execFileSync(serverBin, ['create-user', '--data-dir', dataDir, '--email', email, '--password', PASSWORD], { stdio: 'ignore' });
  const client = createClient(url, publishableKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: WebSocket },
  });
  assert.equal((await client.auth.signInWithPassword({ email, password: PASSWORD })).error, null);
  const { data: factor, error } = await client.auth.mfa.enroll({ factorType: 'totp' });
  assert.equal(error, null);
  return { client, factorId: factor.id };
}

test('an account that keeps guessing codes is told to wait, and others are not', { timeout: 300_000 }, async () => {
  await start();
  const guesser = await signedInWithFactor(`guesser.${Date.now()}@example.org`);
  const { data: challenge } = await guesser.client.auth.mfa.challenge({ factorId: guesser.factorId });
  const attempt = (code) => guesser.client.auth.mfa.verify({ factorId: guesser.factorId, challengeId: challenge.id, code });

  const refusals = [];
  for (let i = 0; i < 11; i += 1) refusals.push((await attempt(String(100000 + i))).error);
  assert.ok(refusals.slice(0, 10).every((error) => /invalid/i.test(error?.message)));
  assert.equal(refusals[10]?.status, 429);
  assert.equal(refusals[10]?.code, 'over_request_rate_limit');

  const other = await signedInWithFactor(`other.${Date.now()}@example.org`);
  const { error } = await other.client.auth.mfa.challengeAndVerify({ factorId: other.factorId, code: '000000' });
  assert.match(error?.message ?? '', /invalid/i);
});
