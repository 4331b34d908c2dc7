// A scheduled class update reaches families through realtime at its time, not before: the
// publishing job announces the post as an insert without writing the row again, so the families
// of the class get it and a family of another class does not.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { clientWithToken, dataDir, userToken } from './helpers.mjs';
import { sleep, subscribe } from './realtime-support.mjs';

function sql(statement) {
  const port = readFileSync(`${dataDir}/db/pgdata/velmora-runtime.conf`, 'utf8').match(/^port = (\d+)/m)[1];
  const args = ['-h', `${dataDir}/db/socket`, '-p', port, '-U', 'postgres', '-d', 'postgres', '-v', 'ON_ERROR_STOP=1', '-qAt', '-c', statement];
  const asRoot = process.getuid?.() === 0;
  return execFileSync(asRoot ? 'runuser' : 'psql', asRoot ? ['-u', 'postgres', '--', 'psql', ...args] : args, { encoding: 'utf8' }).trim();
}

test('a scheduled update is delivered to the class’s families at its time, and to nobody else', async () => {
  const tag = `${process.pid}.${Date.now()}`;
  const made = JSON.parse(sql(`
    with org as (insert into public.organizations (kind, name) values ('school', 'Schedule School') returning id),
         teacher as (insert into auth.users (email) values ('teacher.${tag}@sched.example') returning id),
         parents as (insert into auth.users (email) select 'parent' || n || '.${tag}@sched.example' from generate_series(1, 2) n returning id, email),
         classes as (insert into public.classes (org_id, name, school_year) select org.id, 'Room ' || n, '2026-2027' from org, generate_series(1, 2) n returning id, name),
         staff as (insert into public.class_staff (class_id, user_id) select c.id, t.id from classes c, teacher t where c.name = 'Room 1'),
         staff_member as (insert into public.memberships (org_id, user_id, role) select org.id, t.id, 'case_manager' from org, teacher t),
         kids as (insert into public.students (org_id, first_name, last_name) select org.id, 'Kid', 'N' || n from org, generate_series(1, 2) n returning id, last_name),
         pairs as (select p.id as parent, k.id as child, 'Room ' || substr(k.last_name, 2) as room
                   from parents p join kids k on 'parent' || substr(k.last_name, 2) = split_part(p.email, '.', 1)),
         enrolled as (insert into public.class_enrollments (class_id, student_id) select c.id, pairs.child from pairs join classes c on c.name = pairs.room),
         members as (insert into public.memberships (org_id, user_id, role) select org.id, pairs.parent, 'guardian' from org, pairs),
         guardians as (insert into public.student_guardians (student_id, user_id) select child, parent from pairs)
    select json_build_object('room1', (select id from classes where name = 'Room 1'), 'teacher', (select id from teacher),
                             'kid1', (select child from pairs where room = 'Room 1'),
                             'family', (select parent from pairs where room = 'Room 1'), 'other', (select parent from pairs where room = 'Room 2'))`));
  const teacher = clientWithToken(userToken(made.teacher));
  const family = await subscribe(clientWithToken(userToken(made.family)), `sched-family-${tag}`, { event: 'INSERT', schema: 'public', table: 'posts' });
  const other = await subscribe(clientWithToken(userToken(made.other)), `sched-other-${tag}`, { event: 'INSERT', schema: 'public', table: 'posts' });

  const { data: postId, error } = await teacher.rpc('create_post', {
    p_class: made.room1, p_kind: 'update', p_body: 'Picture day is tomorrow', p_audience: 'class', p_tagged: [],
    p_media: [], p_require_ack: false, p_no_students_pictured: false, p_publish_at: new Date(Date.now() + 600_000).toISOString(),
  });
  assert.equal(error, null);
  await sleep(1500);
  assert.equal(family.received.length, 0, 'nothing before its time');

  sql(`update public.posts set published_at = now() where id = '${postId}';
       update app_private.post_announcements_due set due_at = now() where post_id = '${postId}'`);
  assert.equal(sql(`begin; set local role service_role; select app_private.publish_scheduled_posts(500); commit;`).split('\n').find((l) => /^\d+$/.test(l)), '1');

  const deadline = Date.now() + 10_000;
  while (family.received.length === 0 && Date.now() < deadline) await sleep(100);
  assert.equal(family.received.length, 1, 'the class’s family gets the update at its time');
  const [event] = family.received;
  assert.equal(event.eventType, 'INSERT');
  assert.equal(event.new.id, postId);
  assert.equal(event.new.body, 'Picture day is tomorrow');
  assert.equal(event.new.require_ack, false);
  assert.match(event.new.published_at, /^\d{4}-\d\d-\d\d[ T]\d\d:\d\d:\d\d/);
  await sleep(1000);
  assert.equal(other.received.length, 0, 'another class’s family gets nothing');
  assert.equal(sql(`select count(*) from public.posts where id = '${postId}' and created_at < published_at`), '1', 'the row was not written again');
});
