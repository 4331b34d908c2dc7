// People on a server of a test file's own: a data client signed in as given claims (a token
// signed with that server's secret, no session kept), and a new account with such a client.
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { publishableKey, serverBin, signToken } from './helpers.mjs';

const options = { auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false }, realtime: { transport: WebSocket } };

/** `prefix` starts every new account's address, so a file's people are told apart in its logs. */
export function serverPeople(server, prefix) {
  const clientFor = (claims) => {
    const secret = readFileSync(join(server.dataDir, 'jwt-secret'), 'utf8').trim();
    const token = signToken({ aud: 'authenticated', exp: Math.floor(Date.now() / 1000) + 3600, ...claims }, secret);
    return createClient(server.url, publishableKey, { ...options, accessToken: async () => token });
  };
  const person = (name) => {
    const email = `${prefix}-${name}-${Date.now()}@example.test`;
    const output = execFileSync(serverBin, ['create-user', '--data-dir', server.dataDir, '--email', email,
      '--password', 'correct horse battery 1'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    const id = output.trim().split('\n').pop();
    return { id, email, client: clientFor({ sub: id, role: 'authenticated', session_id: randomUUID(), aal: 'aal1' }) };
  };
  return { clientFor, person };
}
