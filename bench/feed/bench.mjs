// Drives the feed benchmark (see run): 50 class updates of 4 photos each, opened in Chromium by a
// teacher and by a family member (time to the first card and to every photo in view, and the
// REST and storage calls of one load), then the feed's REST request beside its SQL run straight
// on the database, also in a district of 10,000 posts of which the family reads 100.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { addMember, addMembership, addSchool, BASE, createUser, launchBrowser, PASSWORD, quoted, signIn, sql, uniqueEmail } from '../../e2e/browser/harness.mjs';
import { database, spread } from '../lib/statements.mjs';

const LOADS = Number(process.env.BENCH_RUNS ?? 7);
const key = JSON.parse(readFileSync(new URL('../../config/local.json', import.meta.url), 'utf8')).publishable_key;
const db = database(process.env.VELMORA_E2E_DATA_DIR);

async function token(email) {
  const response = await fetch(`${BASE}/auth/v1/token?grant_type=password`, {
    method: 'POST', headers: { apikey: key, 'content-type': 'application/json' }, body: JSON.stringify({ email, password: PASSWORD }),
  });
  return (await response.json()).access_token;
}
const call = (jwt, path, init = {}) => fetch(`${BASE}${path}`, { ...init, headers: { apikey: key, authorization: `Bearer ${jwt}`, ...init.headers } });

// One school, one class, a teacher and a family; 50 posts through create_post, 4 uploaded photos each.
const orgId = addSchool('Bench Elementary');
const teacher = addMember(orgId, 'case_manager', 'Tess Moreno');
const classId = sql(`insert into public.classes (org_id, name, school_year) values (${quoted(orgId)}, 'Room 12', '2026-2027') returning id`);
sql(`insert into public.class_staff values (${quoted(classId)}, ${quoted(teacher.userId)})`);
const student = sql(`insert into public.students (org_id, first_name, last_name, media_consent) values (${quoted(orgId)}, 'Maya', 'Ruiz', 'granted') returning id`);
sql(`insert into public.class_enrollments values (${quoted(classId)}, ${quoted(student)})`);
const familyEmail = uniqueEmail('family');
const familyId = createUser(familyEmail, PASSWORD, { full_name: 'Lucía Ruiz' });
addMembership(orgId, familyId, 'guardian');
sql(`insert into public.student_guardians (student_id, user_id) values (${quoted(student)}, ${quoted(familyId)})`);

const teacherJwt = await token(teacher.email);
const jpeg = execFileSync('convert', ['-size', '1024x768', 'plasma:', '-quality', '82', 'jpg:-'], { maxBuffer: 1 << 24 });
for (let p = 0; p < 50; p += 1) {
  const media = [];
  for (let i = 0; i < 4; i += 1) {
    const path = `${orgId}/${classId}/${crypto.randomUUID()}.jpg`;
    const answer = await call(teacherJwt, `/storage/v1/object/post-media/${path}`, { method: 'POST', headers: { 'content-type': 'image/jpeg' }, body: jpeg });
    if (!answer.ok) throw new Error(`upload: ${answer.status} ${await answer.text()}`);
    media.push({ path, mime: 'image/jpeg', width: 1024, height: 768 });
  }
  const answer = await call(teacherJwt, '/rest/v1/rpc/create_post', {
    method: 'POST', headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ p_class: classId, p_kind: 'update', p_body: `Update ${p + 1}: we read, painted and played outside.`, p_audience: 'class', p_media: media, p_no_students_pictured: true }),
  });
  if (!answer.ok) throw new Error(`create_post: ${answer.status} ${await answer.text()}`);
}
console.log(`load average at start: ${loadavg().map((x) => x.toFixed(2)).join(' ')}; ${LOADS} loads per reader`);

// Chromium: each reload of "/" is one feed load; the session stays in the page's storage.
const browser = await launchBrowser();
console.log('\n| reader | first card ms (p50 / p95) | every photo in view ms (p50 / p95) | REST calls | signing calls | photo downloads |');
console.log('|---|---:|---:|---:|---:|---:|');
for (const [who, email] of [['staff', teacher.email], ['family', familyEmail]]) {
  const page = await (await browser.newContext({ viewport: { width: 1240, height: 820 } })).newPage();
  await page.goto(`${BASE}/sign-in`);
  await signIn(page, email);
  await page.locator('article').first().waitFor({ timeout: 60_000 });
  const calls = { rest: 0, signing: 0, photos: 0 };
  page.on('request', (request) => {
    const { pathname } = new URL(request.url());
    if (pathname.startsWith('/rest/v1/')) calls.rest += 1;
    else if (pathname.startsWith('/storage/v1/')) calls[request.method() === 'POST' ? 'signing' : 'photos'] += 1;
  });
  const first = [];
  const photos = [];
  let counted = null;
  for (let run = 0; run < LOADS; run += 1) {
    Object.keys(calls).forEach((name) => { calls[name] = 0; });
    await page.reload();
    await page.locator('article').first().waitFor({ timeout: 60_000 });
    first.push(await page.evaluate(() => performance.now()));
    await page.waitForFunction(() => {
      const inView = [...document.querySelectorAll('article img')].filter((img) => {
        const box = img.getBoundingClientRect();
        return box.bottom > 0 && box.top < window.innerHeight;
      });
      return inView.length > 0 && inView.every((img) => img.complete && img.naturalWidth > 0);
    }, null, { timeout: 60_000, polling: 16 });
    photos.push(await page.evaluate(() => performance.now()));
    await page.waitForLoadState('networkidle');
    counted ??= { ...calls };
  }
  const f = spread(first);
  const p = spread(photos);
  console.log(`| ${who} | ${f.p50.toFixed(0)} / ${f.p95.toFixed(0)} | ${p.p50.toFixed(0)} / ${p.p95.toFixed(0)} | ${counted.rest} | ${counted.signing} | ${counted.photos} |`);
  await page.context().close();
}
await browser.close();

// A district of 10,000 posts over 100 classes; the family's child is in one class of 100 posts.
const districtId = sql(`insert into public.organizations (kind, name) values ('district', 'Bench District') returning id`);
const coordinator = addMember(districtId, 'sped_coordinator', 'Dana Cole');
const districtFamilyEmail = uniqueEmail('family');
const districtFamily = createUser(districtFamilyEmail, PASSWORD, { full_name: 'Omar Haddad' });
addMembership(districtId, districtFamily, 'guardian');
sql(`with classes as (
       insert into public.classes (org_id, name, school_year)
       select ${quoted(districtId)}, 'Class ' || n, '2026-2027' from generate_series(1, 100) n returning id, name)
     insert into public.posts (org_id, class_id, author_id, kind, body, audience, published_at)
     select ${quoted(districtId)}, c.id, ${quoted(coordinator.userId)}, 'update', 'District update ' || n, 'class', now() - (n || ' minutes')::interval
     from classes c, generate_series(1, 100) n`);
const child = sql(`insert into public.students (org_id, first_name, last_name) values (${quoted(districtId)}, 'Sami', 'Haddad') returning id`);
sql(`insert into public.class_enrollments select id, ${quoted(child)} from public.classes where org_id = ${quoted(districtId)} and name = 'Class 1'`);
sql(`insert into public.student_guardians (student_id, user_id) values (${quoted(child)}, ${quoted(districtFamily)})`);
sql('analyze');

const select = '*,author:profiles!posts_author_id_fkey(full_name),classes(name),post_media(*),post_acknowledgements(user_id),post_reactions(user_id,emoji)';
const feedPath = (org) => `/rest/v1/posts?select=${encodeURIComponent(select)}&org_id=eq.${org}&deleted_at=is.null&published_at=lte.${encodeURIComponent(new Date().toISOString())}&order=published_at.desc&limit=50`;
console.log('\n| feed read | rows | REST p50 ms | REST p95 ms | its SQL, mean ms | SQL ms ÷ REST p50 ms |');
console.log('|---|---:|---:|---:|---:|---:|');
for (const [who, email, org] of [['staff, school of 50 posts', teacher.email, orgId], ['family, school of 50 posts', familyEmail, orgId],
  ['coordinator, district of 10,000 posts', coordinator.email, districtId], ['family, district (reads 100 of 10,000)', districtFamilyEmail, districtId]]) {
  const jwt = await token(email);
  const path = feedPath(org);
  let rows = 0;
  const once = async () => {
    const answer = await call(jwt, path);
    if (!answer.ok) throw new Error(`${who}: ${answer.status}`);
    rows = (await answer.json()).length;
  };
  await once();
  const times = [];
  for (let i = 0; i < 40; i += 1) {
    const started = performance.now();
    await once();
    times.push(performance.now() - started);
  }
  const statements = await db.statementsOf(once);
  const direct = db.directMs(who.replace(/\W+/g, '-'), statements);
  const rest = spread(times);
  console.log(`| ${who} | ${rows} | ${rest.p50.toFixed(1)} | ${rest.p95.toFixed(1)} | ${direct.toFixed(2)} | ${(direct / rest.p50).toFixed(2)} |`);
}
console.log(`\nload average at end: ${loadavg().map((x) => x.toFixed(2)).join(' ')}`);
