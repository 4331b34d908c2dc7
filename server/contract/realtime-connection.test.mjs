// The change feed of a server given its database by address: it starts from a postgresql:// URL
// and from a keyword string alike, each server on one database keeps its own feed, and a feed
// that cannot start says why, shows it in /_health and starts by itself once it can.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { publishableKey, serverBin, signToken } from './helpers.mjs';
import { ownServer } from './own-server.mjs';
import { eventually, subscribe } from './realtime-support.mjs';

const fixtures = new URL('./fixtures/migrations', import.meta.url).pathname;
const home = await ownServer({ name: 'rt-home', args: ['--extra-migrations', fixtures] });
await home.start();

async function serverAt(name, databaseUrl) {
  const server = await ownServer({ name, args: ['--database-url', databaseUrl, '--extra-migrations', fixtures], secretOf: home });
  await server.start();
  return server;
}

const health = async (server) => (await fetch(`${server.url}/_health`)).json();

// A signed-in client of `server` for a new account.
function clientOf(server, databaseUrl) {
  const userId = execFileSync(serverBin, ['create-user', '--data-dir', server.dataDir, '--database-url', databaseUrl,
    '--email', `rt-${Date.now()}-${Math.random().toString(36).slice(2)}@example.test`, '--password', 'correct horse battery 1'],
  { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] }).trim().split('\n').pop();
  const secret = readFileSync(join(server.dataDir, 'jwt-secret'), 'utf8').trim();
  const now = Math.floor(Date.now() / 1000);
  const token = signToken({ sub: userId, role: 'authenticated', aud: 'authenticated', iat: now, exp: now + 3600 }, secret);
  return createClient(server.url, publishableKey, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: WebSocket },
    accessToken: async () => token,
  });
}

async function expectDelivery(server, databaseUrl) {
  const client = clientOf(server, databaseUrl);
  try {
    const room = `${server.url}-${Date.now()}`;
    const seen = await subscribe(client, `conn-${room}`, { event: 'INSERT', schema: 'public', table: 'ct_feed', filter: `room=eq.${room}` });
    assert.equal((await client.from('ct_feed').insert({ room, body: 'hello' })).error, null);
    await eventually(() => seen.received.length === 1, `the change through ${server.url}`, 10000);
    assert.equal(seen.received[0].new.body, 'hello');
  } finally {
    await client.removeAllChannels();
  }
}

test('a server given its database as a URL or as a keyword string delivers changes', async () => {
  const keywords = home.conninfo();
  const dbPort = keywords.match(/port=(\d+)/)[1];
  home.sql("alter role postgres password 'rt-connection-test'");
  const url = `postgresql://postgres:rt-connection-test@127.0.0.1:${dbPort}/postgres?application_name=velmora`;

  const byUrl = await serverAt('rt-url', url);
  const byKeywords = await serverAt('rt-keywords', keywords);
  for (const [server, address] of [[byUrl, url], [byKeywords, keywords], [home, keywords]]) {
    assert.deepEqual(await health(server), { status: 'ok', realtime: 'on' });
    await expectDelivery(server, address);
  }
  assert.match(byUrl.log(), /the realtime change feed is on/);
  assert.equal(Number(home.sql("select count(*) from pg_replication_slots where slot_name like 'velmora_realtime%'")), 3,
    'each server has a slot of its own');
  await Promise.all([byUrl.stop(), byKeywords.stop()]);
});

test('a feed that cannot start says why, shows it, and starts once it can', async () => {
  // Every free replication slot taken: the next server cannot make its own.
  home.sql(`select pg_create_logical_replication_slot('rt_filler_' || n, 'wal2json')
            from generate_series(1, (select current_setting('max_replication_slots')::int - count(*)::int
                                     from pg_replication_slots)) n`);
  const keywords = home.conninfo();
  const server = await serverAt('rt-retry', keywords);
  try {
    assert.deepEqual(await health(server), { status: 'ok', realtime: 'retrying' });
    assert.match(server.log(), /the realtime change feed is off for now: .*replication slot.*; retrying/);

    home.sql("select pg_drop_replication_slot(slot_name) from pg_replication_slots where slot_name like 'rt_filler_%'");
    const deadline = Date.now() + 20000;
    while ((await health(server)).realtime !== 'on') {
      assert.ok(Date.now() < deadline, 'the feed did not start after a slot was freed');
      await new Promise((resolve) => setTimeout(resolve, 250));
    }
    assert.match(server.log(), /the realtime change feed is on/);
    await expectDelivery(server, keywords);
  } finally {
    home.sql("select pg_drop_replication_slot(slot_name) from pg_replication_slots where slot_name like 'rt_filler_%'");
    await server.stop();
  }
});
