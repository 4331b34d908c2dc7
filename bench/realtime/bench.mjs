// Drives the change feed over raw sockets (protocol 2.0.0, as the client library speaks it):
// subscribers join channels filtered by room, a writer inserts rows through REST stamped with its
// clock, and each delivery's latency is the receiver's clock minus that stamp. Writer and
// receivers share one process, so the stamps come from one clock with sub-millisecond precision.
import { createHmac, randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { benchGoal } from '../lib/goals.mjs';
import WebSocket from '../../server/contract/node_modules/ws/wrapper.mjs';

const baseUrl = process.env.VELMORA_TEST_URL;
const secret = readFileSync(join(process.env.VELMORA_TEST_DATA_DIR, 'jwt-secret'), 'utf8').trim();
const key = JSON.parse(readFileSync(new URL('../../config/local.json', import.meta.url), 'utf8')).publishable_key;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const clock = () => performance.timeOrigin + performance.now();

function token(sub) {
  const now = Math.floor(Date.now() / 1000);
  const part = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
  const unsigned = `${part({ alg: 'HS256', typ: 'JWT' })}.${part({ sub, role: 'authenticated', aud: 'authenticated', iat: now, exp: now + 3600 })}`;
  return `${unsigned}.${createHmac('sha256', secret).update(unsigned).digest('base64url')}`;
}

// One socket per subscriber, each joining one room's channel; `users` distinct accounts among them.
async function connect(count, rooms, users, onChange) {
  const tokens = Array.from({ length: users }, () => token(randomUUID()));
  const sockets = [];
  for (let i = 0; i < count; i += 1) {
    const room = `room-${i % rooms}`;
    const socket = new WebSocket(`${baseUrl.replace('http', 'ws')}/realtime/v1/websocket?apikey=${key}&vsn=2.0.0`);
    await new Promise((resolve, reject) => { socket.once('open', resolve); socket.once('error', reject); });
    const joined = new Promise((resolve, reject) => {
      socket.on('message', (data) => {
        const [, ref, , event, payload] = JSON.parse(data.toString());
        if (event === 'phx_reply' && ref === '1') return payload.status === 'ok' ? resolve() : reject(new Error(JSON.stringify(payload)));
        if (event === 'postgres_changes') onChange(i, payload.data.record);
      });
    });
    socket.send(JSON.stringify(['1', '1', `realtime:${room}`, 'phx_join', {
      config: { postgres_changes: [{ event: 'INSERT', schema: 'public', table: 'bench_feed', filter: `room=eq.${room}` }] },
      access_token: tokens[i % users],
    }]));
    await joined;
    sockets.push(socket);
  }
  return sockets;
}

const writer = token(randomUUID());
async function insert(rows) {
  const response = await fetch(`${baseUrl}/rest/v1/bench_feed`, {
    method: 'POST',
    headers: { apikey: key, authorization: `Bearer ${writer}`, 'content-type': 'application/json' },
    body: JSON.stringify(rows),
  });
  if (response.status !== 201) throw new Error(`insert failed: ${response.status} ${await response.text()}`);
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];

async function latencyRun(subscribers, rooms, users, inserts) {
  const latencies = [];
  const sockets = await connect(subscribers, rooms, users, (_, record) => latencies.push(clock() - record.sent_ms));
  const expected = inserts * (subscribers / rooms);
  for (let i = 0; i < inserts; i += 1) {
    await insert([{ room: `room-${i % rooms}`, sent_ms: clock() }]);
    await sleep(10);
  }
  const until = Date.now() + 10000;
  while (latencies.length < expected && Date.now() < until) await sleep(20);
  for (const socket of sockets) socket.close();
  latencies.sort((a, b) => a - b);
  return { subscribers, rooms, users, delivered: latencies.length, expected,
    p50: percentile(latencies, 50), p95: percentile(latencies, 95), p99: percentile(latencies, 99) };
}

// Every change is its own transaction, sent by several writers at once, so commits interleave
// and each reaches the row checks the moment it is logged.
async function completenessRun(subscribers, changes, writers) {
  const seen = Array.from({ length: subscribers }, () => new Map());
  const sockets = await connect(subscribers, 1, subscribers, (i, record) => seen[i].set(record.id, (seen[i].get(record.id) ?? 0) + 1));
  const started = Date.now();
  let sent = 0;
  await Promise.all(Array.from({ length: writers }, async () => {
    while (sent < changes) {
      sent += 1;
      await insert([{ room: 'room-0', sent_ms: clock() }]);
    }
  }));
  const until = Date.now() + 60000;
  while (seen.some((ids) => ids.size < changes) && Date.now() < until) await sleep(50);
  const seconds = (Date.now() - started) / 1000;
  for (const socket of sockets) socket.close();
  let lost = 0;
  let duplicated = 0;
  for (const ids of seen) {
    lost += changes - ids.size;
    for (const count of ids.values()) duplicated += count - 1;
  }
  return { subscribers, changes, writers, lost, duplicated, seconds };
}

console.log(`load average at start: ${loadavg().map((x) => x.toFixed(2)).join(' ')}`);
// A short run first warms the connections, the pools and the JIT; its figures are dropped.
await latencyRun(1, 1, 1, 50);
const rows = [];
rows.push(await latencyRun(1, 1, 1, 200));
rows.push(await latencyRun(100, 100, 20, 300));
rows.push(await latencyRun(500, 100, 50, 300));
console.log('| subscribers | channels | distinct users | delivered / expected | p50 ms | p95 ms | p99 ms |');
console.log('|---:|---:|---:|---:|---:|---:|---:|');
const ms = (value) => (value === undefined ? '-' : value.toFixed(1));
for (const r of rows) console.log(`| ${r.subscribers} | ${r.rooms} | ${r.users} | ${r.delivered} / ${r.expected} | ${ms(r.p50)} | ${ms(r.p95)} | ${ms(r.p99)} |`);
const complete = await completenessRun(5, 10000, 8);
console.log('');
console.log('| subscribers | changes (one transaction each) | writers | lost | duplicated | seconds to deliver all |');
console.log('|---:|---:|---:|---:|---:|---:|');
console.log(`| ${complete.subscribers} | ${complete.changes} | ${complete.writers} | ${complete.lost} | ${complete.duplicated} | ${complete.seconds.toFixed(1)} |`);
const busiest = rows[rows.length - 1];
benchGoal('realtime', 'insert → delivered at 500 subscribers, p99', 'at-most', 50, busiest.p99 ?? NaN, 'ms');
benchGoal('realtime', 'changes lost or duplicated of 10,000', 'at-most', 0, complete.lost + complete.duplicated, '');
console.log(`load average at end: ${loadavg().map((x) => x.toFixed(2)).join(' ')}`);
process.exit(0);
