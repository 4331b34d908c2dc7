// Times the conversation list of a member of 200 conversations (20,000 messages) through REST,
// as the client asks for it: every conversation with its members, student and own newest message.
import { benchGoal } from '../lib/goals.mjs';

const [base, key, email, password, orgId] = process.argv.slice(2);
const runs = Number(process.env.BENCH_RUNS ?? 50);

const login = await fetch(`${base}/auth/v1/token?grant_type=password`, {
  method: 'POST',
  headers: { apikey: key, 'content-type': 'application/json' },
  body: JSON.stringify({ email, password }),
});
const jwt = (await login.json()).access_token;
const select = '*,conversation_members(user_id,last_read_at,profiles(full_name)),students(first_name,preferred_name),messages(*)';
const url = `${base}/rest/v1/conversations?select=${encodeURIComponent(select)}&org_id=eq.${orgId}` +
  '&order=last_message_at.desc.nullslast&messages.order=created_at.desc&messages.limit=1';

async function list() {
  const response = await fetch(url, { headers: { apikey: key, authorization: `Bearer ${jwt}` } });
  if (!response.ok) throw new Error(`${response.status} ${await response.text()}`);
  return response.json();
}

const first = await list();
if (first.length !== 200 || first.some((c) => c.messages.length !== 1)) throw new Error('unexpected list shape');
const times = [];
for (let i = 0; i < runs; i += 1) {
  const start = performance.now();
  await list();
  times.push(performance.now() - start);
}
times.sort((a, b) => a - b);
const at = (p) => times[Math.min(times.length - 1, Math.floor(times.length * p))].toFixed(1);
console.log(`| list through REST (${runs} runs) | ${first.length} | ${at(0.5)} | ${at(0.99)} |`);
benchGoal('messaging', 'list of a member of 200 conversations, p50', 'at-most', 100, Number(at(0.5)), 'ms');
