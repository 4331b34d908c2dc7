// Family reach, the contact log and positive notes in a real browser against the real server.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { expectAccessible, NARROW, WIDE } from './a11y.mjs';
import { addFamily, openSignedIn, school } from './feed-fixtures.mjs';
import { addMember, BASE, browserForFile, quoted, readAsPageUser, sql } from './harness.mjs';

const { freshPage } = browserForFile();
const PUBLISHABLE_KEY = JSON.parse(readFileSync(new URL('../../config/local.json', import.meta.url), 'utf8')).publishable_key;

/** Runs SQL as the given user, as their own request would. */
const asUser = (userId, statement) =>
  sql(`select set_config('request.jwt.claims', json_build_object('sub', ${quoted(userId)}, 'role', 'authenticated')::text, false); ${statement}`)
    .split('\n')
    .pop();

/** Calls a remote procedure with the session of the user signed in on the page. */
async function rpcAsPageUser(page, name, args) {
  return page.evaluate(
    async ({ base, key, name, args }) => {
      const stored = Object.keys(localStorage).find((k) => k.endsWith('auth-token'));
      const token = JSON.parse(localStorage.getItem(stored)).access_token;
      const response = await fetch(`${base}/rest/v1/rpc/${name}`, {
        method: 'POST',
        headers: { apikey: key, authorization: `Bearer ${token}`, 'content-type': 'application/json' },
        body: JSON.stringify(args),
      });
      return { status: response.status, body: await response.json() };
    },
    { base: BASE, key: PUBLISHABLE_KEY, name, args },
  );
}

/** A conversation about a student between a staff member and a family member, with one message each way. */
function conversation(room, studentId, staffId, familyId, messages) {
  const id = sql(`insert into public.conversations (org_id, kind, student_id) values (${quoted(room.orgId)}, 'family', ${quoted(studentId)}) returning id`);
  sql(`insert into public.conversation_members (conversation_id, user_id) values (${quoted(id)}, ${quoted(staffId)}), (${quoted(id)}, ${quoted(familyId)})`);
  for (const { sender, body = null, sensitivity = 'normal', at } of messages) {
    const messageId = sql(`insert into public.messages (conversation_id, org_id, sender_id, body, sensitivity, created_at)
      values (${quoted(id)}, ${quoted(room.orgId)}, ${quoted(sender)}, ${sensitivity === 'normal' ? quoted(body) : 'null'}, ${quoted(sensitivity)}, ${at ? quoted(at) : 'now()'}) returning id`);
    if (sensitivity !== 'normal') sql(`insert into app_private.sensitive_message_texts (message_id, body) values (${quoted(messageId)}, ${quoted(body)})`);
  }
  return id;
}

test('a case manager sees which families were reached', { timeout: 240_000 }, async () => {
  const room = school('Reach Elementary');
  const ana = addFamily(room.orgId, room.maya, 'Ana Ruiz');
  const noahDad = addFamily(room.orgId, room.noah, 'Omar Ruiz');
  const leo = sql(`insert into public.students (org_id, first_name, last_name) values (${quoted(room.orgId)}, 'Leo', 'Park') returning id`);
  sql(`insert into public.student_team (student_id, user_id, scope) values (${quoted(leo)}, ${quoted(room.teacher.userId)}, 'full')`);
  // A class post Maya's family opened; a message to Noah's family.
  const post = asUser(room.teacher.userId, `select public.create_post(${quoted(room.classId)}, 'announcement', 'Bring a coat tomorrow.', 'Field trip')`);
  sql(`insert into public.post_seen (post_id, user_id) values (${quoted(post)}, ${quoted(ana.userId)})`);
  conversation(room, room.noah, room.teacher.userId, noahDad.userId, [{ sender: room.teacher.userId, body: 'Noah read well today.' }]);

  const page = await freshPage(WIDE);
  await openSignedIn(page, '/students', room.teacher.email, 'Students');
  await page.getByRole('button', { name: 'Family reach' }).click();
  await page.getByRole('heading', { name: 'Family reach' }).waitFor();
  await page.getByText('2 / 3').waitFor();
  // The first choice lists only who needs a nudge: Leo, whose family has not joined.
  await page.getByRole('radio', { name: 'Need a nudge (1)' }).waitFor();
  await page.getByRole('heading', { name: 'Leo Park' }).waitFor();
  assert.equal(await page.getByRole('heading', { name: 'Maya Ruiz' }).count(), 0);
  await page.getByText('Invite their family from the student’s page').waitFor();
  await expectAccessible(page, 'family reach, need a nudge');
  await page.getByRole('radio', { name: 'Everyone (3)' }).click();
  await page.getByRole('heading', { name: 'Maya Ruiz' }).waitFor();
  assert.match(await page.getByText(/^1 family member · last opened an update/).first().textContent(), /last opened an update (now|\d)/);
  assert.equal(await page.getByText('In touch').count(), 2);
  await expectAccessible(page, 'family reach, everyone');
  await page.getByRole('radio', { name: /^Not joined/ }).click();
  await page.getByRole('button', { name: 'Invite family of Leo Park' }).waitFor();

  // Maya's contact log lists the update her family opened; Leo's is empty.
  await page.getByRole('radio', { name: 'Everyone (3)' }).click();
  await page.getByRole('button', { name: 'Contact log of Maya Ruiz' }).click();
  await page.getByRole('heading', { name: 'Maya Ruiz' }).waitFor();
  await page.getByText('Field trip — Bring a coat tomorrow.').waitFor();
  await page.getByText('Opened', { exact: true }).waitFor();
  await page.getByRole('button', { name: 'Download (CSV)' }).waitFor();
  await expectAccessible(page, 'contact log, filled');
  await page.goto(`${BASE}/contact-log?student=${leo}`);
  await page.getByText('Nothing yet').waitFor();
  assert.equal(await page.getByRole('button', { name: 'Download (CSV)' }).count(), 0);
  await expectAccessible(page, 'contact log, empty');
});

test('the contact log downloads byte-exactly', { timeout: 240_000 }, async () => {
  const room = school('Download Elementary');
  const zoe = addFamily(room.orgId, room.maya, 'Zoë O’Neil');
  conversation(room, room.maya, room.teacher.userId, zoe.userId, [
    { sender: zoe.userId, body: 'Hola, "Maya" llega tarde\nmañana', at: '2026-11-03 14:05:00+00' },
    { sender: room.teacher.userId, body: 'Her IEP goals changed', sensitivity: 'iep', at: '2026-11-03 15:30:00+00' },
    { sender: room.teacher.userId, body: '=SUM(A1:A9)', at: '2026-11-04 13:00:00+00' },
  ]);

  const page = await freshPage(NARROW, { colorScheme: 'dark', timezoneId: 'America/New_York', acceptDownloads: true });
  await openSignedIn(page, `/contact-log?student=${room.maya}`, room.teacher.email, 'Maya Ruiz');
  await page.getByText('Protected IEP message (open it in Messages)').waitFor();
  await expectAccessible(page, 'contact log, narrow, dark');
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('button', { name: 'Download (CSV)' }).click(),
  ]);
  const today = await page.evaluate(() => {
    const d = new Date();
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  });
  assert.equal(download.suggestedFilename(), `velmora-contact-log-maya-ruiz-${today}.csv`);
  const bytes = readFileSync(await download.path());
  assert.equal(
    bytes.toString('utf8'),
    '\uFEFFDate,Time,Type,Direction,Person,Details,Family opened it,Family acknowledged\r\n' +
      '2026-11-03,09:05,Message,From family,Zoë O’Neil,"Hola, ""Maya"" llega tarde\nmañana",,\r\n' +
      '2026-11-03,10:30,Message,To family,Tess Moreno,Protected IEP message (open it in Messages),No,\r\n' +
      "2026-11-04,08:00,Message,To family,Tess Moreno,'=SUM(A1:A9),No,",
  );
  assert.ok(!bytes.toString('utf8').includes('IEP goals changed'));
});

test('a positive note reaches only that family', { timeout: 300_000 }, async () => {
  const room = school('Praise Elementary');
  const lucia = addFamily(room.orgId, room.maya, 'Lucía Ruiz', 'es');
  const classmate = addFamily(room.orgId, room.noah, 'Omar Ruiz');

  const page = await freshPage(WIDE);
  await openSignedIn(page, '/positive-notes', room.teacher.email, 'Positive notes');
  await page.getByText('0 of 2 students').waitFor();
  assert.equal(await page.getByText('Due').count(), 2);
  await expectAccessible(page, 'positive notes, closed');
  await page.getByRole('button', { name: 'Write a note to Maya’s family' }).click();
  await page.getByRole('button', { name: 'Maya made great progress in reading this week.' }).click();
  await page.getByRole('textbox', { name: 'Note to Maya’s family' }).waitFor();
  assert.equal(await page.getByRole('textbox', { name: 'Note to Maya’s family' }).inputValue(), 'Maya made great progress in reading this week.');
  await expectAccessible(page, 'positive notes, open');
  await page.getByRole('button', { name: 'Send note' }).click();
  await page.getByText('Sent', { exact: true }).waitFor();
  await page.getByText('1 of 2 students').waitFor();
  await page.getByText(/^Last note .* · 1 this year$/).waitFor();
  await expectAccessible(page, 'positive notes, sent');

  const family = await freshPage(NARROW);
  await openSignedIn(family, '/', lucia.email, 'Novedades de la clase');
  await family.getByText(/lectura|leer/).waitFor({ timeout: 60_000 });
  await expectAccessible(family, 'feed, positive note, Spanish');

  const other = await freshPage(WIDE);
  await openSignedIn(other, '/', classmate.email, 'Class updates');
  assert.deepEqual(await readAsPageUser(other, `posts?select=id&kind=eq.praise`), []);
  assert.equal(await other.getByText(/great progress/).count(), 0);
});

test('a case manager sees no reach outside their teams', { timeout: 240_000 }, async () => {
  const room = school('Team Elementary');
  const family = addFamily(room.orgId, room.maya, 'Ana Ruiz');
  conversation(room, room.maya, room.teacher.userId, family.userId, [{ sender: family.userId, body: 'Private words' }]);
  const offTeam = addMember(room.orgId, 'case_manager', 'Cole Other');
  const admin = addMember(room.orgId, 'school_admin', 'Ada Admin');

  const page = await freshPage(NARROW);
  await openSignedIn(page, '/family-reach', offTeam.email, 'Family reach');
  await page.getByText('No students yet').waitFor();
  await expectAccessible(page, 'family reach, empty, narrow');
  assert.deepEqual((await rpcAsPageUser(page, 'family_reach', { p_org: room.orgId })).body, []);
  const log = await rpcAsPageUser(page, 'contact_log', { p_student: room.maya });
  assert.equal(log.status, 403);
  await page.goto(`${BASE}/contact-log?student=${room.maya}`);
  await page.getByRole('alert').getByText(/cannot see this student/i).waitFor();
  await expectAccessible(page, 'contact log, refused');

  const boss = await freshPage(WIDE);
  await openSignedIn(boss, '/family-reach', admin.email, 'Family reach');
  await boss.getByText('No students yet').waitFor();
  assert.equal((await rpcAsPageUser(boss, 'contact_log', { p_student: room.maya })).status, 403);

  const parent = await freshPage(WIDE);
  await openSignedIn(parent, '/', family.email, 'Class updates');
  for (const [name, args] of [['family_reach', { p_org: room.orgId }], ['contact_log', { p_student: room.maya }]]) {
    const answer = await rpcAsPageUser(parent, name, args);
    assert.equal(answer.status, 403, `${name} for the family`);
    assert.ok(!JSON.stringify(answer.body).includes('Private words'));
  }
});
