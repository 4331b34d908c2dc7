// After the server restarts, the client library reconnects and rejoins by itself, and changes
// flow again. This test runs its own server (on its own cluster) so it can stop and start it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { publishableKey, serverBin, signToken } from './helpers.mjs';
import { ownServer } from './own-server.mjs';
import { eventually, sleep, subscribe } from './realtime-support.mjs';

const { url, dataDir, start: startServer, stop: stopServer } = await ownServer({
  name: 'restart',
  args: ['--extra-migrations', new URL('./fixtures/migrations', import.meta.url).pathname],
});

test('subscribers reconnect and receive changes after a server restart', { timeout: 300000 }, async () => {
  await startServer();
  const secret = readFileSync(join(dataDir, 'jwt-secret'), 'utf8').trim();
  const userId = execFileSync(serverBin, ['create-user', '--data-dir', dataDir, '--email', `restart-${Date.now()}@example.test`,
    '--password', 'correct horse battery 1'], { encoding: 'utf8' }).trim().split('\n').pop();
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
