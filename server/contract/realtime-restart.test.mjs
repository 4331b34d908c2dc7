// After the server restarts, the client library reconnects and rejoins by itself, and changes
// flow again. This test runs its own server (on its own cluster) so it can stop and start it.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, chmodSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { publishableKey, serverBin, signToken } from './helpers.mjs';
import { eventually, sleep, subscribe } from './realtime-support.mjs';

const dataDir = mkdtempSync(join(tmpdir(), 'velmora-restart-'));
chmodSync(dataDir, 0o755);
const port = await new Promise((resolve) => {
  const probe = createServer().listen(0, '127.0.0.1', () => {
    const { port: free } = probe.address();
    probe.close(() => resolve(free));
  });
});
const url = `http://127.0.0.1:${port}`;
let server;

async function startServer() {
  server = spawn(serverBin, ['serve', '--data-dir', dataDir, '--port', String(port),
    '--extra-migrations', new URL('./fixtures/migrations', import.meta.url).pathname], { stdio: 'ignore' });
  await eventually(() => {
    try {
      execFileSync('curl', ['-fs', `${url}/_health`], { stdio: 'ignore' });
      return true;
    } catch {
      return false;
    }
  }, 'the server to start', 120000);
}

async function stopServer() {
  const exited = new Promise((resolve) => server.once('exit', resolve));
  server.kill('SIGTERM');
  await exited;
}

after(async () => {
  if (server && server.exitCode === null) await stopServer();
  rmSync(dataDir, { recursive: true, force: true });
});

test('subscribers reconnect and receive changes after a server restart', { timeout: 300000 }, async () => {
  await startServer();
  const secret = readFileSync(join(dataDir, 'jwt-secret'), 'utf8').trim();
  const userId = execFileSync(serverBin, ['create-user', '--data-dir', dataDir, '--email', `restart-${Date.now()}@example.test`,
    '--password', 'correct horse battery'], { encoding: 'utf8' }).trim().split('\n').pop();
  const now = Math.floor(Date.now() / 1000);
  const token = signToken({ sub: userId, role: 'authenticated', aud: 'authenticated', iat: now, exp: now + 3600 }, secret);
  const client = createClient(url, publishableKey, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: WebSocket },
    accessToken: async () => token,
  });
  const room = `restart-${now}`;
  const seen = await subscribe(client, `restart-${room}`, { event: 'INSERT', schema: 'public', table: 'ct_feed', filter: `room=eq.${room}` });

  assert.equal((await client.from('ct_feed').insert({ room, body: 'before restart' })).error, null);
  await eventually(() => seen.received.length === 1, 'the change before the restart', 10000);

  await stopServer();
  await startServer();
  await eventually(() => seen.statuses.filter((status) => status === 'SUBSCRIBED').length >= 2, 'the channel to rejoin', 60000);
  const inserted = await client.from('ct_feed').insert({ room, body: 'after restart' });
  assert.equal(inserted.error, null);
  await eventually(() => seen.received.length === 2, 'the change after the restart', 10000);
  // The change from before the restart must not come again from the restarted capture.
  await sleep(1000);
  assert.deepEqual(seen.received.map((change) => change.new.body), ['before restart', 'after restart']);
  await client.removeAllChannels();
});
