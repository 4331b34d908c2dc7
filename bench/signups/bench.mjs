// Drives the sign-ups screen benchmark (see run): a class with 100 sign-up sheets of 10 items and
// 20 conferences of 80 times; both reads of "/signups" through REST beside their SQL run straight
// on the database, as staff and as a family member, and Chromium opening "/signups" until every
// card is drawn.
import { existsSync, readFileSync, renameSync, rmSync, symlinkSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { loadavg } from 'node:os';
import { addMember, addSchool, BASE, launchBrowser, openSignedIn, PASSWORD, quoted, sql } from '../../e2e/browser/harness.mjs';
import { classWithFamilies } from '../../e2e/browser/signups-setup.mjs';
import { database, spread } from '../lib/statements.mjs';
import { benchGoal } from '../lib/goals.mjs';
import { printProfile, printTimeline, printWaterfall, profileOf, requestsOf, timelineOf } from './trace.mjs';

const LOADS = Number(process.env.BENCH_RUNS ?? 7);
const key = JSON.parse(readFileSync(new URL('../../config/local.json', import.meta.url), 'utf8')).publishable_key;
const db = database(process.env.VELMORA_E2E_DATA_DIR);

const orgId = addSchool('Bench Elementary');
const teacher = addMember(orgId, 'case_manager', 'Carmen Mendez');
const parent = addMember(orgId, 'guardian', 'Luis Ruiz');
const { classId, students } = classWithFamilies(orgId, teacher.userId, 'Room 12', [['Maya', 'Ruiz', parent.userId]]);
sql(`with sheets as (
       insert into public.signup_sheets (class_id, title, description)
       select ${quoted(classId)}, 'Sheet ' || n, 'What we need for event ' || n from generate_series(1, 100) n returning id)
     insert into public.signup_items (sheet_id, label, needed, position)
     select s.id, 'Item ' || p, 5, p from sheets s, generate_series(0, 9) p`);
sql(`insert into public.signup_claims (item_id, user_id, quantity, student_id)
     select id, ${quoted(parent.userId)}, 1, ${quoted(students[0])} from public.signup_items where position = 0`);
sql(`update public.signup_items set claimed = 1 where position = 0`);
sql(`with conferences as (
       insert into public.conferences (class_id, title) select ${quoted(classId)}, 'Conference ' || n from generate_series(1, 20) n returning id)
     insert into public.meeting_slots (conference_id, starts_at, ends_at)
     select c.id, date_trunc('day', now()) + interval '2 days' + s * interval '10 minutes', date_trunc('day', now()) + interval '2 days' + (s + 1) * interval '10 minutes'
     from conferences c, generate_series(0, 79) s`);
sql('analyze');
console.log(`load average at start: ${loadavg().map((x) => x.toFixed(2)).join(' ')}; ${LOADS} loads per reader`);

async function token(email) {
  const response = await fetch(`${BASE}/auth/v1/token?grant_type=password`, {
    method: 'POST', headers: { apikey: key, 'content-type': 'application/json' }, body: JSON.stringify({ email, password: PASSWORD }),
  });
  return (await response.json()).access_token;
}
const claims = 'id,user_id,quantity,note,student_id,created_at,profiles(full_name),students(first_name,last_name,preferred_name)';
const slots = 'id,starts_at,ends_at,location,booked_by,booked_at,booked_student_id,booker:profiles!meeting_slots_booked_by_fkey(full_name),student:students!meeting_slots_booked_student_id_fkey(first_name,last_name,preferred_name)';
const reads = {
  sheets: `/rest/v1/signup_sheets?select=${encodeURIComponent(`*,classes!inner(name,org_id),signup_items(*,signup_claims(${claims}))`)}&classes.org_id=eq.${orgId}&order=created_at.desc`,
  conferences: `/rest/v1/conferences?select=${encodeURIComponent(`*,classes!inner(name,org_id),meeting_slots:meeting_slots_shown(${slots})`)}&classes.org_id=eq.${orgId}&order=created_at.desc`,
};

console.log('\n| read | reader | rows | REST p50 ms | REST p95 ms | its SQL, mean ms | SQL ms ÷ REST p50 ms |');
console.log('|---|---|---:|---:|---:|---:|---:|');
// BENCH_READS=0 leaves the reads out, for a run of the browser part alone.
for (const [who, email] of process.env.BENCH_READS === '0' ? [] : [['staff', teacher.email], ['family', parent.email]]) {
  const jwt = await token(email);
  for (const [name, path] of Object.entries(reads)) {
    try {
      let rows = 0;
      const once = async () => {
        const answer = await fetch(`${BASE}${path}`, { headers: { apikey: key, authorization: `Bearer ${jwt}` } });
        if (!answer.ok) throw new Error(`${name}, ${who}: ${answer.status}`);
        rows = (await answer.json()).length;
      };
      await once();
      const times = [];
      for (let i = 0; i < 30; i += 1) {
        const started = performance.now();
        await once();
        times.push(performance.now() - started);
      }
      const direct = db.directMs(`${name}-${who}`, await db.statementsOf(once), 30);
      const rest = spread(times);
      console.log(`| ${name} | ${who} | ${rows} | ${rest.p50.toFixed(1)} | ${rest.p95.toFixed(1)} | ${direct.toFixed(2)} | ${(direct / rest.p50).toFixed(2)} |`);
      benchGoal('signups', `${name}, ${who}: its SQL as a share of the request`, 'at-least', 0.8, direct / rest.p50, '×');
    } catch (error) {
      // Recorded rather than ending the run: the figures after it still say something.
      const log = readFileSync(`${process.env.VELMORA_E2E_DATA_DIR}/server.log`, 'utf8').trim().split('\n').slice(-3).join(' / ');
      console.log(`| ${name} | ${who} | failed: ${error.cause?.message ?? error.message} (server log: ${log.slice(0, 300)}) | | | | |`);
    }
  }
}

// Chromium: each reload of "/signups" until all 120 cards show their titles. With
// BENCH_COMPARE="before=DIR,after=DIR" the loads alternate between two builds of the client:
// client/dist is made a link to each in turn, so both are measured in the same run.
const variants = process.env.BENCH_COMPARE ? process.env.BENCH_COMPARE.split(',').map((v) => v.split('=')) : [['', null]];
const dist = fileURLToPath(new URL('../../client/dist', import.meta.url));
const kept = `${dist}.kept-by-bench`;
function serve(dir) {
  if (!dir) return;
  if (!existsSync(kept)) renameSync(dist, kept);
  rmSync(`${dist}.next`, { force: true });
  symlinkSync(dir, `${dist}.next`);
  renameSync(`${dist}.next`, dist);
}
const browser = await launchBrowser();
const traces = [];
console.log('\n| reader | every card drawn ms (p50 / p95) |');
console.log('|---|---:|');
try {
  for (const [who, email] of [['staff', teacher.email], ['family', parent.email]]) {
    const page = await (await browser.newContext({ viewport: { width: 1240, height: 820 } })).newPage();
    await openSignedIn(page, '/signups', email);
    const load = async () => {
      await page.reload();
      await page.waitForFunction(() => [...document.querySelectorAll('h1, h2, h3, h4, [role=heading]')]
        .filter((e) => /^(Sheet|Conference) \d+$/.test(e.textContent.trim())).length === 120, null, { timeout: 120_000, polling: 16 });
      return page.evaluate(() => performance.now());
    };
    const loads = variants.map(() => []);
    for (let run = 0; run < LOADS; run += 1) {
      for (const [v, [, dir]] of variants.entries()) {
        serve(dir);
        const drawn = await load();
        loads[v].push({ drawn, requests: await requestsOf(page) });
      }
    }
    for (const [v, [name]] of variants.entries()) {
      const label = name ? `${who}, ${name}` : who;
      const d = spread(loads[v].map((l) => l.drawn));
      console.log(`| ${label} | ${d.p50.toFixed(0)} / ${d.p95.toFixed(0)} |`);
      if (!name || v === variants.length - 1) benchGoal('signups', `/signups, every card drawn, ${who}, median`, 'at-most', 1000, d.p50, 'ms');
      const median = loads[v].find((l) => l.drawn === d.p50);
      traces.push(() => printWaterfall(`${label}, the median load`, median.requests, median.drawn));
      if (process.env.BENCH_TRACE) {
        serve(variants[v][1]);
        const profile = await profileOf(page, load);
        const timeline = await timelineOf(browser, page, load);
        traces.push(() => printProfile(`${label}, one more load`, profile));
        traces.push(() => printTimeline(`${label}, one more load`, timeline));
      }
    }
    await page.context().close();
  }
} finally {
  if (existsSync(kept)) {
    rmSync(dist, { force: true });
    renameSync(kept, dist);
  }
}
await browser.close();
for (const print of traces) print();
console.log(`\nload average at end: ${loadavg().map((x) => x.toFixed(2)).join(' ')}`);
