// Send → shown: a case manager sends through the `send_message` RPC and the family member's open
// conversation shows it, which takes the realtime event on its "messages:" channel and the
// refetch of the conversation's 300 newest messages that the event sets off. Timed from the
// call until the refetch answers with the new message, p50/p99, first with the school quiet and
// then with 50 busy conversations sending in the background; all 500 members of the school hold
// their "desktop-notify:" channel throughout. Each send is paired with one insert into the plain
// change-feed table of bench/realtime, timed insert → event, so both are measured under the same
// load. Sockets speak protocol 2.0.0 as the client library does; one clock times everything.
import { createHmac } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { benchGoal } from '../lib/goals.mjs';
import WebSocket from '../../server/contract/node_modules/ws/wrapper.mjs';

const [baseUrl, dataDir, idsFile] = process.argv.slice(2);
const sends = Number(process.env.BENCH_SENDS ?? 100);
const busyInterval = Number(process.env.BENCH_BUSY_INTERVAL_MS ?? 10_000);
const { org, members, conversations } = JSON.parse(readFileSync(idsFile, 'utf8'));
const secret = readFileSync(join(dataDir, 'jwt-secret'), 'utf8').trim();
const key = JSON.parse(readFileSync(new URL('../../config/local.json', import.meta.url), 'utf8')).publishable_key;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const clock = () => performance.timeOrigin + performance.now();
const load = () => loadavg().map((x) => x.toFixed(2)).join(' ');

function token(sub) {
  const now = Math.floor(Date.now() / 1000);
  const part = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
  const unsigned = `${part({ alg: 'HS256', typ: 'JWT' })}.${part({ sub, role: 'authenticated', aud: 'authenticated', iat: now, exp: now + 3600 })}`;
  return `${unsigned}.${createHmac('sha256', secret).update(unsigned).digest('base64url')}`;
}
const tokens = members.map(token);

async function rest(path, jwt, init = {}) {
  const response = await fetch(`${baseUrl}/rest/v1/${path}`, {
    ...init,
    headers: { apikey: key, authorization: `Bearer ${jwt}`, 'content-type': 'application/json', ...init.headers },
  });
  if (!response.ok) throw new Error(`${path}: ${response.status} ${await response.text()}`);
  return response.json();
}
const send = (member, conversation, body) =>
  rest('rpc/send_message', tokens[member], {
    method: 'POST',
    body: JSON.stringify({ p_conversation: conversation, p_body: body, p_sensitivity: 'normal', p_urgent: false }),
  });
// The open conversation's read, as the screen makes it after each event.
const refetch = (member, conversation) =>
  rest(`messages?select=*&conversation_id=eq.${conversation}&order=created_at.desc&limit=300`, tokens[member]);

// One socket per member, like one signed-in window: its desktop channel, and for the family
// member of a conversation the open conversation's channel too. `onChange(topic, record)`.
async function openWindow(jwt, channels, onChange) {
  const socket = new WebSocket(`${baseUrl.replace('http', 'ws')}/realtime/v1/websocket?apikey=${key}&vsn=2.0.0`);
  await new Promise((resolve, reject) => { socket.once('open', resolve); socket.once('error', reject); });
  const waiting = new Map();
  socket.on('message', (data) => {
    const [, ref, topic, event, payload] = JSON.parse(data.toString());
    if (event === 'phx_reply' && waiting.has(ref)) {
      const { resolve, reject } = waiting.get(ref);
      waiting.delete(ref);
      if (payload.status === 'ok') resolve(); else reject(new Error(JSON.stringify(payload)));
    } else if (event === 'postgres_changes') onChange(topic, payload.data.record);
  });
  let ref = 0;
  const joins = channels.map(([topic, changes]) => {
    ref += 1;
    const joinRef = String(ref);
    const joined = new Promise((resolve, reject) => waiting.set(joinRef, { resolve, reject }));
    socket.send(JSON.stringify([joinRef, joinRef, `realtime:${topic}`, 'phx_join', { config: { postgres_changes: changes }, access_token: jwt }]));
    return joined;
  });
  await Promise.all(joins);
  const beat = setInterval(() => { ref += 1; socket.send(JSON.stringify([null, String(ref), 'phoenix', 'heartbeat', {}])); }, 25_000);
  socket.on('close', () => clearInterval(beat));
  return socket;
}

const desktopChannel = [`desktop-notify:${org}`, ['messages', 'posts'].map((table) =>
  ({ event: 'INSERT', schema: 'public', table, filter: `org_id=eq.${org}` }))];
const conversationChannel = (id) =>
  [`messages:${id}`, [{ event: '*', schema: 'public', table: 'messages', filter: `conversation_id=eq.${id}` }]];

// Who waits for what: the measured message by its text, the plain change by its stamp.
const waitingShown = new Map();
let feedWaiter = null;
let desktopDeliveries = 0;
let busyRefetches = 0;

// The family member has the measured conversation open in two windows: the first socket the
// server knows and the last, since it delivers each change subscriber by subscriber
// in that order. Each window shows the message once its refetch answers with it.
function showMeasured(window, record) {
  const pending = waitingShown.get(record.body);
  if (!pending || pending[window]) return;
  pending[window] = { event: clock() };
  refetch(1, conversations[0]).then((rows) => {
    if (!rows.some((row) => row.id === record.id)) return;
    pending[window].shown = clock();
    if (pending.first?.shown && pending.last?.shown) pending.resolve();
  }, pending.reject);
}

console.log(`load average at start: ${load()}`);
const sockets = [];
for (let start = 0; start < members.length; start += 25) {
  sockets.push(...await Promise.all(members.slice(start, start + 25).map((_, offset) => {
    const n = start + offset;
    const k = (n - 1) / 2;
    const opens = n % 2 === 1 && k < conversations.length;
    return openWindow(tokens[n], opens ? [desktopChannel, conversationChannel(conversations[k])] : [desktopChannel], (topic, record) => {
      if (topic.startsWith('realtime:desktop-notify:')) { desktopDeliveries += 1; return; }
      if (k === 0) {
        showMeasured('first', record);
      } else {
        refetch(n, conversations[k]).then(() => { busyRefetches += 1; }, () => {});
      }
    });
  })));
}
sockets.push(await openWindow(tokens[1], [conversationChannel(conversations[0])], (_, record) => showMeasured('last', record)));
const feedWriter = token(members[members.length - 1]);
sockets.push(await openWindow(token(members[members.length - 2]), [['room-0',
  [{ event: 'INSERT', schema: 'public', table: 'bench_feed', filter: 'room=eq.room-0' }]]],
() => feedWaiter?.(clock())));
console.log(`${sockets.length} sockets open (500 desktop channels, ${conversations.length} open conversations, 1 more window of the measured conversation, 1 plain feed); load average ${load()}`);

const within = (promise, ms) => Promise.race([promise, sleep(ms).then(() => null)]);

async function measure(phase, count = sends) {
  const result = { phase, first: [], last: [], firstEvent: [], lastEvent: [], feed: [], lost: 0, stopped: false };
  let lostInRow = 0;
  for (let i = 0; i < count; i += 1) {
    const body = `Shown ${phase} ${i}: see you at pick-up.`;
    const pending = {};
    const done = new Promise((resolve, reject) => Object.assign(pending, { resolve, reject }));
    waitingShown.set(body, pending);
    const sent = clock();
    await send(0, conversations[0], body);
    const finished = await within(done.then(() => true), 10_000);
    waitingShown.delete(body);
    if (finished === null) {
      result.lost += 1;
      lostInRow += 1;
      // Five in a row not shown within 10 s: the change feed is saturated; waiting on says no more.
      if (lostInRow === 5) { result.stopped = true; break; }
      continue;
    }
    lostInRow = 0;
    result.first.push(pending.first.shown - sent);
    result.last.push(pending.last.shown - sent);
    result.firstEvent.push(pending.first.event - sent);
    result.lastEvent.push(pending.last.event - sent);

    const stamp = clock();
    const delivered = new Promise((resolve) => { feedWaiter = resolve; });
    await rest('bench_feed', feedWriter, { method: 'POST', body: JSON.stringify([{ room: 'room-0', sent_ms: stamp }]) }).catch(() => null);
    const feedAt = await within(delivered, 10_000);
    feedWaiter = null;
    if (feedAt !== null) result.feed.push(feedAt - stamp);
    await sleep(20);
  }
  return result;
}

// Each busy conversation's staff member sends one message every `busyInterval` ms.
let busy = true;
let busySent = 0;
let busyFailed = 0;
async function busyConversation(k) {
  await sleep(Math.random() * busyInterval);
  for (let j = 0; busy; j += 1) {
    const started = Date.now();
    await send(2 * k, conversations[k], `Busy ${k}.${j}: a note about the day.`).then(() => { busySent += 1; }, () => { busyFailed += 1; });
    await sleep(Math.max(0, busyInterval - (Date.now() - started)));
  }
}

await measure('warm-up', 20);
const rows = [await measure('quiet')];
const busyStarted = Date.now();
const background = Array.from({ length: conversations.length - 1 }, (_, i) => busyConversation(i + 1));
await sleep(2000);
const desktopBefore = desktopDeliveries;
rows.push(await measure('busy'));
busy = false;
await Promise.all(background);
const busySeconds = (Date.now() - busyStarted) / 1000;

const sorted = (values) => [...values].sort((a, b) => a - b);
const at = (values, p) => { const s = sorted(values); return s.length ? s[Math.min(s.length - 1, Math.floor(s.length * p))] : NaN; };
const ms = (value) => (Number.isNaN(value) ? '-' : value.toFixed(1));
console.log('');
console.log('| background | what | n | p50 ms | p99 ms |');
console.log('|---|---|---:|---:|---:|');
for (const r of rows) {
  const label = r.phase === 'busy'
    ? `50 busy conversations (${(busySent / busySeconds).toFixed(1)} messages/s)` : 'none';
  const lost = r.lost ? `; ${r.lost} not shown within 10 s${r.stopped ? ', stopped after 5 in a row' : ''}` : '';
  const line = (what, values) => console.log(`| ${label} | ${what} | ${values.length} | ${ms(at(values, 0.5))} | ${ms(at(values, 0.99))} |`);
  line(`send → shown, window delivered first (RPC, event, refetch)${lost}`, r.first);
  line(`send → shown, window delivered last (RPC, event, refetch)${lost}`, r.last);
  line('send → event on "messages:", window delivered first', r.firstEvent);
  line('send → event on "messages:", window delivered last', r.lastEvent);
  line('plain insert → event (bench/realtime\'s table), after each send', r.feed);
}
console.log('');
console.log(`background: ${busySent} messages sent (${busyFailed} failed) in ${busySeconds.toFixed(0)} s, ${busyRefetches} refetches by the open conversations; ` +
  `desktop deliveries during the busy phase: ${desktopDeliveries - desktopBefore}`);
const busyRow = rows[rows.length - 1];
// The goal counts the window delivered last; a saturated run has no figure.
benchGoal('messaging', 'send → shown with 50 busy conversations and 500 desktop channels, p99', 'at-most', 100,
  busyRow.stopped ? NaN : at(busyRow.last, 0.99), 'ms');
console.log(`load average at end: ${load()}`);
for (const socket of sockets) socket.close();
process.exit(0);
