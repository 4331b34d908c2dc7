// Shared by the contract tests: the running server's address, clients of the real library,
// tokens signed with the server's secret, and accounts made with the operator command.
import { createHmac, randomUUID } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';

export const baseUrl = process.env.VELMORA_TEST_URL ?? 'http://127.0.0.1:54321';
export const dataDir = process.env.VELMORA_TEST_DATA_DIR;
export const serverBin = process.env.VELMORA_TEST_SERVER_BIN;
export const publishableKey =
  process.env.VELMORA_TEST_PUBLISHABLE_KEY ?? 'sb_publishable_VelmoraLocalDevelopmentKey00001';

const clientOptions = {
  auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
  realtime: { transport: WebSocket },
};

export function anonClient() {
  return createClient(baseUrl, publishableKey, clientOptions);
}

// A client whose every request carries `token` as the bearer.
export function clientWithToken(token) {
  return createClient(baseUrl, publishableKey, { ...clientOptions, accessToken: async () => token });
}

const base64url = (value) => Buffer.from(value).toString('base64url');

export function jwtSecret() {
  return readFileSync(join(dataDir, 'jwt-secret'), 'utf8').trim();
}

export function signToken(claims, secret = jwtSecret(), header = { alg: 'HS256', typ: 'JWT' }) {
  const unsigned = `${base64url(JSON.stringify(header))}.${base64url(JSON.stringify(claims))}`;
  const signature = createHmac('sha256', secret).update(unsigned).digest('base64url');
  return `${unsigned}.${signature}`;
}

export function userToken(userId, overrides = {}) {
  const now = Math.floor(Date.now() / 1000);
  return signToken({
    sub: userId,
    role: 'authenticated',
    aud: 'authenticated',
    iat: now,
    exp: now + 3600,
    aal: 'aal1',
    session_id: randomUUID(),
    ...overrides,
  });
}

// Creates a confirmed account with the operator command and returns its id.
export function createUser(email, password = 'correct horse battery 1') {
  const output = execFileSync(
    serverBin,
    ['create-user', '--data-dir', dataDir, '--email', email, '--password', password],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] },
  );
  return output.trim().split('\n').pop();
}

// A raw request, for what the library would never send.
export async function rawRequest(path, init = {}) {
  const response = await fetch(`${baseUrl}${path}`, {
    ...init,
    headers: { apikey: publishableKey, ...(init.headers ?? {}) },
  });
  const text = await response.text();
  let body = null;
  try {
    body = text ? JSON.parse(text) : null;
  } catch {
    body = text;
  }
  return { status: response.status, headers: response.headers, body };
}
