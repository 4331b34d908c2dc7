// Shared by the auth contract tests: clients with in-memory storage, the outbox and e-mail links.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';

// The same variables as the contract runner sets for the server it starts.
export const SERVER_URL = process.env.VELMORA_TEST_URL ?? 'http://127.0.0.1:54321';
export const PUBLISHABLE_KEY =
  process.env.VELMORA_TEST_PUBLISHABLE_KEY ?? 'sb_publishable_VelmoraLocalDevelopmentKey00001';
// Where e-mail links lead (the client's /confirm page) and where a refused redirect falls back
// to: the hosted client URL of the shared settings file unless the server was given another.
const settingsFile = new URL('../../config/local.json', import.meta.url);
export const HOSTED_CLIENT_URL =
  process.env.VELMORA_HOSTED_CLIENT_URL ?? JSON.parse(readFileSync(settingsFile, 'utf8')).hosted_client_url;

function memoryStorage() {
  const items = new Map();
  return {
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => void items.set(key, value),
    removeItem: (key) => void items.delete(key),
  };
}

export function newClient() {
  return createClient(SERVER_URL, PUBLISHABLE_KEY, {
    auth: {
      flowType: 'pkce',
      storage: memoryStorage(),
      persistSession: true,
      autoRefreshToken: false,
      detectSessionInUrl: false,
    },
    // Node 20 has no WebSocket of its own; the client builds its realtime part eagerly.
    realtime: { transport: WebSocket },
  });
}

export const newAddress = () => `ana.${randomUUID()}@example.org`;

export async function mailsTo(address) {
  const response = await fetch(`${SERVER_URL}/_mail?format=json`);
  assert.equal(response.status, 200);
  return (await response.json()).filter((message) => message.to === address);
}

// The newest mail to `address`, waiting briefly in case it is still being written.
export async function newestMailTo(address) {
  for (let attempt = 0; attempt < 50; attempt += 1) {
    const [newest] = await mailsTo(address);
    if (newest) return newest;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`no mail to ${address}`);
}

// The verification address that a mail's link hands to the client's /confirm page.
export function verifyUrlOf(message) {
  const link = new URL(message.link);
  assert.equal(link.origin + link.pathname, `${new URL(HOSTED_CLIENT_URL).origin}/confirm`);
  const next = new URL(link.searchParams.get('next'));
  assert.equal(next.origin, new URL(SERVER_URL).origin);
  assert.equal(next.pathname, '/auth/v1/verify');
  return next;
}

export async function follow(url) {
  const response = await fetch(url, { redirect: 'manual' });
  assert.equal(response.status, 303);
  return new URL(response.headers.get('location'));
}

export const claimsOf = (token) => JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString());

export async function signUpAndConfirm(client, address, password, data = {}) {
  const { data: signedUp, error } = await client.auth.signUp({
    email: address,
    password,
    options: { data, emailRedirectTo: `${SERVER_URL}/` },
  });
  assert.equal(error, null);
  // A server that needs no confirmation signs the new account in at once.
  if (signedUp.session) return { signedUp, back: null, session: signedUp.session };
  const back = await follow(verifyUrlOf(await newestMailTo(address)));
  const { data: exchanged, error: exchangeError } = await client.auth.exchangeCodeForSession(back.searchParams.get('code'));
  assert.equal(exchangeError, null);
  return { signedUp, back, session: exchanged.session };
}
