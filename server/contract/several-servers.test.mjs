// Two servers on one database behind nginx, configured as docs/several-servers.nginx.conf says:
// tokens, refresh rotation and request limits hold across both, a change written through one
// reaches a channel held on the other exactly once and under row-level security, stored files are
// shared through one folder, and each server's replication slot goes with it (dropped when it
// stops, reclaimed when it died). The database host is a third server that the proxy never uses.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { publishableKey, serverBin } from './helpers.mjs';
import { ownServer } from './own-server.mjs';
import { eventually, sleep, subscribe } from './realtime-support.mjs';

// The proxy's certificate comes from a throwaway CA made below; the test's own requests trust it.
process.env.NODE_TLS_REJECT_UNAUTHORIZED = '0';

const fixtures = new URL('./fixtures/migrations', import.meta.url).pathname;
const exampleConfig = new URL('../../docs/several-servers.nginx.conf', import.meta.url).pathname;
const work = mkdtempSync(join(tmpdir(), 'velmora-several-'));
chmodSync(work, 0o755);
const storageDir = join(work, 'storage');

function freePort() {
  return new Promise((resolve) => {
    const probe = createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

const proxyPort = await freePort();
const proxyUrl = `https://127.0.0.1:${proxyPort}`;

const home = await ownServer({ name: 'several-home', args: ['--extra-migrations', fixtures] });
await home.start();
const database = home.conninfo();
const serverArgs = ['--database-url', database, '--extra-migrations', fixtures, '--storage-dir', storageDir,
  '--public-url', proxyUrl, '--trusted-proxies', '127.0.0.1'];
const a = await ownServer({ name: 'several-a', args: serverArgs, secretOf: home });
const b = await ownServer({ name: 'several-b', args: serverArgs, secretOf: home });
await a.start();
await b.start();

// nginx with the documented server block, its addresses and certificate replaced by the test's.
execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=127.0.0.1',
  '-keyout', join(work, 'key.pem'), '-out', join(work, 'cert.pem')], { stdio: 'ignore' });
const portOf = (server) => new URL(server.url).port;
const site = readFileSync(exampleConfig, 'utf8')
  .replace(/^.*# VELMORA_UPSTREAM_A$/m, `    server 127.0.0.1:${portOf(a)};`)
  .replace(/^.*# VELMORA_UPSTREAM_B$/m, `    server 127.0.0.1:${portOf(b)};`)
  .replace(/^.*# VELMORA_LISTEN$/m, `    listen 127.0.0.1:${proxyPort} ssl http2;`)
  .replace(/^.*# VELMORA_REDIRECT_LISTEN$/m, `    listen 127.0.0.1:${await freePort()};`)
  .replace(/^.*# VELMORA_CERTIFICATE$/m, `    ssl_certificate ${join(work, 'cert.pem')};`)
  .replace(/^.*# VELMORA_CERTIFICATE_KEY$/m, `    ssl_certificate_key ${join(work, 'key.pem')};`);
writeFileSync(join(work, 'velmora.conf'), site);
writeFileSync(join(work, 'nginx.conf'), `
daemon off;
worker_processes 1;
pid ${work}/nginx.pid;
error_log ${work}/nginx-error.log;
events {}
http {
  access_log off;
  client_body_temp_path ${work}/body;
  proxy_temp_path ${work}/proxy;
  fastcgi_temp_path ${work}/fastcgi;
  uwsgi_temp_path ${work}/uwsgi;
  scgi_temp_path ${work}/scgi;
  include ${work}/velmora.conf;
}
`);
const nginx = spawn('nginx', ['-e', join(work, 'nginx-error.log'), '-p', work, '-c', join(work, 'nginx.conf')],
  { stdio: 'ignore' });
after(async () => {
  if (nginx.exitCode === null) {
    const exited = new Promise((resolve) => nginx.once('exit', resolve));
    nginx.kill('SIGTERM');
    await exited;
  }
  rmSync(work, { recursive: true, force: true });
});
for (let attempt = 0; ; attempt += 1) {
  try {
    if ((await fetch(`${proxyUrl}/_health`)).ok) break;
  } catch {
    // not listening yet
  }
  if (attempt > 100 || nginx.exitCode !== null) {
    throw new Error(`nginx did not start: ${readFileSync(join(work, 'nginx-error.log'), 'utf8')}`);
  }
  await sleep(100);
}

const stamp = Date.now();
function newUser(name) {
  const email = `${name}-${stamp}@example.test`;
  const id = execFileSync(serverBin, ['create-user', '--data-dir', home.dataDir, '--email', email,
    '--password', 'correct horse battery 1'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] })
    .trim().split('\n').pop();
  return { id, email };
}
const clientAt = (url) => createClient(url, publishableKey, {
  auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
  realtime: { transport: WebSocket },
});
const clients = [];
async function signedIn(url, user) {
  const client = clientAt(url);
  clients.push(client);
  const { data, error } = await client.auth.signInWithPassword({ email: user.email, password: 'correct horse battery 1' });
  assert.equal(error, null);
  return { client, session: data.session };
}
after(async () => {
  for (const client of clients) await client.removeAllChannels();
});

const alice = newUser('several-alice');
const bob = newUser('several-bob');

const authCall = (url, path, body, token) => fetch(`${url}/auth/v1/${path}`, {
  method: body ? 'POST' : 'GET',
  headers: { apikey: publishableKey, 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
  body: body ? JSON.stringify(body) : undefined,
});

test('a session made through one server is the same session on the other, rotation and reuse included', async () => {
  const { session } = await signedIn(a.url, alice);
  assert.equal(JSON.parse(Buffer.from(session.access_token.split('.')[1], 'base64url')).iss, `${proxyUrl}/auth/v1`,
    'tokens name the public address as their issuer');
  assert.equal((await authCall(b.url, 'user', null, session.access_token)).status, 200);

  const rotated = await authCall(b.url, 'token?grant_type=refresh_token', { refresh_token: session.refresh_token });
  assert.equal(rotated.status, 200);
  const successor = await rotated.json();
  const replay = await authCall(a.url, 'token?grant_type=refresh_token', { refresh_token: session.refresh_token });
  assert.equal((await replay.json()).code, 'refresh_token_already_used', 'the other server knows the token was used');
  const ended = await authCall(b.url, 'user', null, successor.access_token);
  assert.equal((await ended.json()).code, 'session_not_found', 'and the whole session ended on both');
});

test('guessing passwords over both servers meets one limit', async () => {
  const guess = (url) => authCall(url, 'token?grant_type=password', { email: bob.email, password: 'wrong guess' });
  const statuses = [];
  for (let i = 0; i < 11; i += 1) statuses.push((await guess(i % 2 ? b.url : a.url)).status);
  assert.deepEqual(statuses, [...Array(10).fill(400), 429], 'ten guesses per address and account, whichever server');
  assert.equal((await guess(proxyUrl)).status, 429, 'and through the proxy');
});

test('a write through one server reaches a channel on the other once, under the reader\'s policy', async () => {
  const { client: writer } = await signedIn(a.url, newUser('several-writer'));
  // Owner-only rows: the writer's own channel on B sees them; another user's channel sees nothing.
  const { client: writerOnB } = await signedIn(b.url, { email: (await writer.auth.getUser()).data.user.email });
  const { client: other } = await signedIn(proxyUrl, newUser('several-other'));
  const room = `several-${stamp}`;
  const binding = { event: '*', schema: 'public', table: 'ct_feed', filter: `room=eq.${room}` };
  const onB = await subscribe(writerOnB, `b-${room}`, binding);
  const throughProxy = await subscribe(writer, `p-${room}`, binding);
  const otherSeen = await subscribe(other, `o-${room}`, binding);

  for (const body of ['one', 'two', 'three']) {
    assert.equal((await writer.from('ct_feed').insert({ room, body })).error, null);
  }
  await eventually(() => onB.received.length >= 3 && throughProxy.received.length >= 3, 'three changes on each channel');
  await sleep(1500);
  assert.deepEqual(onB.received.map((event) => event.new.body), ['one', 'two', 'three']);
  assert.equal(throughProxy.received.length, 3, 'a channel through the proxy is no different');
  assert.equal(otherSeen.received.length, 0);
});

test('a file stored through one server is served by the other', async () => {
  const { client: onA } = await signedIn(a.url, alice);
  const { client: onB } = await signedIn(b.url, alice);
  const path = `${alice.id}/shared-${stamp}.txt`;
  assert.equal((await onA.storage.from('ct-private').upload(path, Buffer.from('kept once'), { contentType: 'text/plain' })).error, null);
  assert.equal(await (await onB.storage.from('ct-private').download(path)).data.text(), 'kept once');
});

const slots = () => home.sql(
  "select slot_name || ':' || active from pg_replication_slots where slot_name like 'velmora\\_realtime\\_%' order by 1")
  .split('\n').filter(Boolean);

// An operator (or the idle-slot job, misjudging a slow server) drops the slots of running servers:
// each makes its slot again and the next write reaches a channel held on the other server.
test('a live server whose slot is dropped under it makes it again and goes on delivering', async () => {
  const { client: writer } = await signedIn(a.url, newUser('several-slot-writer'));
  const { client: readerOnB } = await signedIn(b.url, { email: (await writer.auth.getUser()).data.user.email });
  const room = `slot-${stamp}`;
  const onB = await subscribe(readerOnB, `slot-${room}`, { event: '*', schema: 'public', table: 'ct_feed', filter: `room=eq.${room}` });
  const before = slots();
  assert.equal(before.length, 2);

  // A slot can only be dropped while nobody reads it, so each server's stream is ended first; a
  // server that reconnects in between is ended again.
  home.sql(`do $$
    declare s record;
    begin
      for s in select slot_name from pg_replication_slots where slot_name like 'velmora\\_realtime\\_%' loop
        for attempt in 1..100 loop
          begin
            perform pg_terminate_backend(active_pid, 5000) from pg_replication_slots
              where slot_name = s.slot_name and active_pid is not null;
            perform pg_drop_replication_slot(s.slot_name);
            exit;
          exception when object_in_use then
            perform pg_sleep(0.05);
          end;
        end loop;
      end loop;
    end $$`);
  await eventually(() => slots().length === 2 && slots().every((slot) => slot.endsWith(':true')), 'both slots made again');
  assert.deepEqual(slots().map((slot) => slot.split(':')[0]), before.map((slot) => slot.split(':')[0]));
  for (const server of [a, b]) assert.match(server.log(), /the replication slot was gone; made it again/);

  assert.equal((await writer.from('ct_feed').insert({ room, body: 'after the drop' })).error, null);
  await eventually(() => onB.received.length >= 1, 'the change on the channel held on B');
  await sleep(1000);
  assert.deepEqual(onB.received.map((event) => event.new.body), ['after the drop']);
});

test('each server has a slot of its own, drops it when it stops, and a dead server\'s slot is reclaimed', async () => {
  assert.deepEqual(slots().map((slot) => slot.split(':')[1]), ['true', 'true'], 'one active slot per server');
  const [slotA, slotB] = slots().map((slot) => slot.split(':')[0]);

  assert.equal(await a.stop(), 0);
  assert.equal(slots().length, 1, 'the stopped server dropped its slot');
  assert.equal((await fetch(`${proxyUrl}/_health`)).ok, true, 'the proxy sends everything to the other server');

  await b.kill();
  await eventually(() => slots().some((slot) => slot.endsWith(':false')), 'the dead server\'s slot to be idle');
  const reclaim = () => home.sql('set role service_role; select app_private.reclaim_realtime_slots(100)');
  assert.equal(reclaim(), '0', 'an idle slot is kept for a while: its server may be reconnecting');
  home.sql("update app_private.idle_realtime_slots set idle_since = now() - interval '11 minutes'");
  assert.equal(reclaim(), '1');
  assert.deepEqual(slots(), []);

  await a.start();
  await b.start();
  await eventually(() => slots().length === 2, 'both slots again');
  assert.deepEqual(slots().map((slot) => slot.split(':')[0]).sort(), [slotA, slotB].sort(),
    'each server takes its own slot again on start');
});

test('a server whose signing secret differs from the others\' refuses to start, saying why', async () => {
  const stranger = await ownServer({ name: 'several-stranger', args: serverArgs });
  await assert.rejects(stranger.start(), /did not start/);
  assert.match(stranger.log(), /signing secret differs from the one the database's other servers use/);
  for (const server of [home, stranger]) {
    assert.equal(stranger.log().includes(readFileSync(join(server.dataDir, 'jwt-secret'), 'utf8').trim()), false,
      'no secret is logged');
  }
});
