// Mail to families about sheets and conferences, end to end: a teacher's announcement through
// `on-content` reaches each family of the class once (and nobody else may announce), a booking's
// reminder arrives the day before, and the mail job on two servers over SMTP sends each queued
// message once, keeping one the mail server refused and sending it later.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { publishableKey, signToken } from './helpers.mjs';
import { ownServer } from './own-server.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function until(probe, what, ms = 20000) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    const value = await probe();
    if (value) return value;
    await sleep(200);
  }
  throw new Error(`timed out waiting for ${what}`);
}

const fastJobs = { VELMORA_JOB_SEND_OUTGOING_MAIL_INTERVAL: '1', VELMORA_JOB_SEND_CONFERENCE_REMINDERS_INTERVAL: '1', VELMORA_APERTIUM: 'off' };
const home = await ownServer({ name: 'class-mail', env: fastJobs });
await home.start();

function clientFor(server, userId) {
  const secret = readFileSync(join(server.dataDir, 'jwt-secret'), 'utf8').trim();
  const now = Math.floor(Date.now() / 1000);
  const token = signToken({ sub: userId, role: 'authenticated', aud: 'authenticated', aal: 'aal1', session_id: randomUUID(), iat: now, exp: now + 3600 }, secret);
  return createClient(server.url, publishableKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: WebSocket },
    accessToken: async () => token,
  });
}

/** A class named `name` with a teacher and two families, one child each. */
function classroom(name) {
  const tag = randomUUID().slice(0, 8);
  const made = JSON.parse(home.sql(`
    with org as (insert into public.organizations (kind, name) values ('school', 'Mail School') returning id),
         teacher as (insert into auth.users (email) values ('teacher.${tag}@mail.example') returning id),
         cls as (insert into public.classes (org_id, name, school_year) select id, '${name}', '2026-2027' from org returning id),
         staff as (insert into public.class_staff (class_id, user_id) select cls.id, teacher.id from cls, teacher),
         staff_member as (insert into public.memberships (org_id, user_id, role) select org.id, teacher.id, 'case_manager' from org, teacher),
         parents as (insert into auth.users (email) select 'parent' || n || '.${tag}@mail.example' from generate_series(1, 2) n returning id, email),
         kids as (insert into public.students (org_id, first_name, last_name) select org.id, 'Kid', 'N' || n from org, generate_series(1, 2) n returning id, last_name),
         pairs as (select p.id as parent, p.email, k.id as child from parents p join kids k on 'parent' || substr(k.last_name, 2) = split_part(p.email, '.', 1)),
         enrolled as (insert into public.class_enrollments (class_id, student_id) select cls.id, pairs.child from cls, pairs),
         members as (insert into public.memberships (org_id, user_id, role) select org.id, pairs.parent, 'guardian' from org, pairs),
         guardians as (insert into public.student_guardians (student_id, user_id) select child, parent from pairs)
    select json_build_object('classId', (select id from cls), 'teacher', (select id from teacher),
                             'families', (select json_agg(json_build_object('parent', parent, 'email', email, 'child', child)) from pairs))`));
  return {
    classId: made.classId,
    teacher: clientFor(home, made.teacher),
    families: made.families.map((f) => ({ ...f, client: clientFor(home, f.parent) })),
  };
}

async function outbox() {
  const response = await fetch(`${home.url}/_mail?format=json`);
  assert.equal(response.status, 200);
  return response.json();
}

async function conferenceOf(teacher, classId, startsInMs) {
  const { data, error } = await teacher.rpc('create_conference', {
    p_class: classId,
    p_title: 'Spring <talks> & "more"',
    p_slots: [{ starts_at: new Date(Date.now() + startsInMs).toISOString(), ends_at: new Date(Date.now() + startsInMs + 900_000).toISOString() }],
  });
  assert.equal(error, null);
  return data;
}

test('a teacher announces a conference once: each family of the class gets one mail, escaped, linking to the sign-ups', async () => {
  const { classId, teacher, families } = classroom('Room <7> & Co');
  const conferenceId = await conferenceOf(teacher, classId, 3 * 86_400_000);

  const refused = await families[0].client.functions.invoke('on-content', { body: { conferenceId } });
  assert.equal(refused.error?.context?.status, 403, 'a family of the class may read it but not announce it');
  for (let i = 0; i < 3; i += 1) {
    const { data, error } = await teacher.functions.invoke('on-content', { body: { conferenceId } });
    assert.equal(error, null);
    assert.equal(data.ok, true);
  }

  const addresses = families.map((f) => f.email).sort();
  const announced = async () => (await outbox()).filter((m) => m.kind === 'conference_announcement' && addresses.includes(m.to));
  const mails = await until(async () => ((await announced()).length >= 2 ? announced() : null), 'the announcement mails');
  await sleep(2500);
  assert.equal((await announced()).length, 2, 'one mail per family, however often it is announced');
  assert.deepEqual(mails.map((m) => m.to).sort(), addresses);
  for (const mail of mails) {
    assert.equal(mail.subject, 'Conference times: Spring <talks> & "more"');
    assert.match(mail.html, /Room &lt;7&gt; &amp; Co: conference times are open for &quot;Spring &lt;talks&gt; &amp; &quot;more&quot;&quot;/);
    assert.doesNotMatch(mail.html, /<talks>|<7>/);
    assert.match(mail.link, /^http:\/\/[^/]+\/signups$/);
    assert.ok(mail.text.includes(`Open Velmora: ${mail.link}`));
  }
});

test('a booking made days ahead gets its reminder in the outbox the day before', async () => {
  const { classId, teacher, families } = classroom('Room 8');
  const conferenceId = await conferenceOf(teacher, classId, 2 * 86_400_000);
  const slot = home.sql(`select id from public.meeting_slots where conference_id = '${conferenceId}'`);
  const [family] = families;
  const booked = await family.client.rpc('book_meeting_slot', { p_slot: slot, p_student: family.child });
  assert.equal(booked.error, null);
  // The booking was made three days ago, and the time is now tomorrow.
  home.sql(`update public.meeting_slots set starts_at = now() + interval '20 hours', ends_at = now() + interval '20 hours 15 minutes',
              booked_at = now() - interval '3 days' where id = '${slot}'`);

  const reminder = await until(async () => (await outbox()).find((m) => m.kind === 'conference_reminder' && m.to === family.email),
    'the reminder in the outbox');
  assert.match(reminder.subject, /^Reminder: Spring <talks> & "more"$/);
  assert.match(reminder.text, /^Your conference time for Room 8 is /);
  assert.match(reminder.link, /^http:\/\/[^/]+\/signups$/);
  assert.equal(home.sql(`select count(*) from app_private.outgoing_mail where user_id = '${family.parent}' and sent_at is not null
                           and kind = 'conference_reminder'`), '1');
});

/** A mail server that refuses the first message it is offered and takes the rest, keeping them. */
async function fakeMailServer() {
  const received = [];
  let refusals = 1;
  const server = createServer((socket) => {
    let buffer = '';
    let inData = false;
    socket.write('220 fake ESMTP\r\n');
    socket.on('data', (chunk) => {
      buffer += chunk.toString('utf8');
      for (;;) {
        if (inData) {
          const end = buffer.indexOf('\r\n.\r\n');
          if (end < 0) return;
          received.push(buffer.slice(0, end));
          buffer = buffer.slice(end + 5);
          inData = false;
          socket.write('250 queued\r\n');
          continue;
        }
        const eol = buffer.indexOf('\r\n');
        if (eol < 0) return;
        const line = buffer.slice(0, eol);
        buffer = buffer.slice(eol + 2);
        const verb = line.slice(0, 4).toUpperCase();
        if (verb === 'EHLO' || verb === 'HELO') socket.write('250 fake\r\n');
        else if (verb === 'MAIL' && refusals > 0) {
          refusals -= 1;
          socket.write('451 try again later\r\n');
        } else if (verb === 'DATA') {
          inData = true;
          socket.write('354 go ahead\r\n');
        } else if (verb === 'QUIT') {
          socket.end('221 bye\r\n');
          return;
        } else socket.write('250 ok\r\n');
      }
    });
    socket.on('error', () => {});
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  after(() => server.close());
  return { url: `smtp://127.0.0.1:${server.address().port}`, received };
}

test('two servers sending over SMTP send each queued mail once, and a refused one is kept and sent later', async () => {
  const smtp = await fakeMailServer();
  const env = { ...fastJobs, VELMORA_SMTP_URL: smtp.url, VELMORA_JOB_SEND_CONFERENCE_REMINDERS_INTERVAL: 'off',
                VELMORA_JOB_MAIL_CLASS_ITEM_ANNOUNCEMENTS_INTERVAL: 'off' };
  const first = await ownServer({ name: 'class-mail-smtp-a', env });
  await first.start();
  const second = await ownServer({ name: 'class-mail-smtp-b', args: ['--database-url', first.conninfo()], env, secretOf: first });
  await second.start();
  const user = first.sql(`insert into auth.users (email) values ('smtp.reader@mail.example') returning id`);
  first.sql(`insert into app_private.outgoing_mail (user_id, kind, subject, body, link)
             select '${user}', 'conference_reminder', 'Note ' || n || E'\r\nBcc: victim@example.com', 'Body ' || n, '/signups'
             from generate_series(1, 30) n`);

  const left = () => Number(first.sql('select count(*) from app_private.outgoing_mail where sent_at is null'));
  await until(() => left() === 1, 'all but the refused message to be sent');
  assert.equal(first.sql('select attempts from app_private.outgoing_mail where sent_at is null'), '1', 'the refused message is kept');
  first.sql('update app_private.outgoing_mail set next_attempt_at = now() where sent_at is null');
  await until(() => left() === 0, 'the refused message to be sent on a later run');

  const subjects = smtp.received.map((m) => m.match(/^Subject: (.*)$/m)[1]).sort();
  assert.equal(subjects.length, 30, 'each message reached the mail server once');
  assert.equal(new Set(subjects).size, 30);
  for (const message of smtp.received) {
    assert.doesNotMatch(message, /^Bcc:/m, 'a subject cannot add a header');
    assert.match(message, /^To: smtp\.reader@mail\.example$/m);
  }
  assert.equal(await second.stop(), 0);
});
