// Families racing each other through the real client library: claims on an item that is almost
// full, two families after one conference time, and one child booked from two sessions. Each
// race ends with the rule kept and with every loser told why in a 4xx answer, never a 5xx. Last,
// what each family reads of the times another family booked.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { clientWithToken, dataDir, userToken } from './helpers.mjs';

function sql(statement) {
  const port = readFileSync(`${dataDir}/db/pgdata/velmora-runtime.conf`, 'utf8').match(/^port = (\d+)/m)[1];
  const args = ['-h', `${dataDir}/db/socket`, '-p', port, '-U', 'postgres', '-d', 'postgres', '-v', 'ON_ERROR_STOP=1', '-qAt', '-c', statement];
  const asRoot = process.getuid?.() === 0;
  return execFileSync(asRoot ? 'runuser' : 'psql', asRoot ? ['-u', 'postgres', '--', 'psql', ...args] : args, { encoding: 'utf8' }).trim();
}

let serial = 0;
function person(name) {
  serial += 1;
  const email = `${name}.${process.pid}.${Date.now()}.${serial}@race.example`;
  return sql(`insert into auth.users (email) values ('${email}') returning id`);
}

/**
 * A class with a teacher and `count` children, each with one family member, made in one
 * statement; yields the class, the teacher's client and each family's client and child.
 */
function classroom(count) {
  serial += 1;
  const tag = `${process.pid}.${Date.now()}.${serial}`;
  const made = JSON.parse(
    sql(`with org as (insert into public.organizations (kind, name) values ('school', 'Race School') returning id),
         teacher as (insert into auth.users (email) values ('teacher.${tag}@race.example') returning id),
         cls as (insert into public.classes (org_id, name, school_year) select id, 'Room 1', '2026-2027' from org returning id, org_id),
         staff as (insert into public.class_staff (class_id, user_id) select cls.id, teacher.id from cls, teacher),
         staff_member as (insert into public.memberships (org_id, user_id, role) select org.id, teacher.id, 'case_manager' from org, teacher),
         parents as (insert into auth.users (email) select 'parent.' || n || '.${tag}@race.example' from generate_series(1, ${count}) n returning id, email),
         kids as (insert into public.students (org_id, first_name, last_name) select org.id, 'Kid', 'N' || n from org, generate_series(1, ${count}) n returning id, last_name),
         pairs as (select p.id as parent, k.id as child from parents p join kids k on 'N' || split_part(p.email, '.', 2) = k.last_name),
         enrolled as (insert into public.class_enrollments (class_id, student_id) select cls.id, pairs.child from cls, pairs),
         members as (insert into public.memberships (org_id, user_id, role) select org.id, pairs.parent, 'guardian' from org, pairs),
         guardians as (insert into public.student_guardians (student_id, user_id) select child, parent from pairs)
         select json_build_object('classId', (select id from cls), 'teacher', (select id from teacher),
                                  'families', (select json_agg(json_build_object('parent', parent, 'child', child)) from pairs))`),
  );
  return {
    classId: made.classId,
    teacher: clientWithToken(userToken(made.teacher)),
    families: made.families.map((f) => ({ ...f, client: clientWithToken(userToken(f.parent)) })),
  };
}

const outcomes = (answers) => answers.map((a) => (a.error ? `${a.status} ${a.error.message}` : 'ok'));

test('fifty families claiming an item that needs five: five get it, the rest are told it is filled', async () => {
  const { classId, teacher, families } = classroom(50);
  for (let round = 0; round < 3; round += 1) {
    const sheet = await teacher.rpc('create_signup_sheet', { p_class: classId, p_title: `Round ${round}`, p_items: [{ label: 'Chaperone', needed: 5 }] });
    assert.equal(sheet.error, null);
    const item = sql(`select id from public.signup_items where sheet_id = '${sheet.data}'`);
    const answers = await Promise.all(
      families.map((f) => f.client.rpc('claim_signup_item', { p_item: item, p_quantity: 1, p_note: null, p_student: f.child })),
    );
    const tally = outcomes(answers).reduce((sum, o) => ({ ...sum, [o]: (sum[o] ?? 0) + 1 }), {});
    assert.deepEqual(tally, { ok: 5, '400 All filled. Thank you!': 45 });
    assert.equal(sql(`select claimed || '/' || (select sum(quantity) from public.signup_claims where item_id = '${item}') from public.signup_items where id = '${item}'`), '5/5');
  }
});

test('two families after one time: one books it, the other is asked to pick another', async () => {
  const { classId, teacher, families } = classroom(2);
  for (let round = 0; round < 5; round += 1) {
    const start = Date.now() + (round + 2) * 86_400_000;
    const conference = await teacher.rpc('create_conference', {
      p_class: classId,
      p_title: `Round ${round}`,
      p_slots: [{ starts_at: new Date(start).toISOString(), ends_at: new Date(start + 900_000).toISOString() }],
    });
    assert.equal(conference.error, null);
    const slot = sql(`select id from public.meeting_slots where conference_id = '${conference.data}'`);
    const answers = await Promise.all(families.map((f) => f.client.rpc('book_meeting_slot', { p_slot: slot, p_student: f.child })));
    assert.deepEqual(outcomes(answers).sort(), ['400 That time was just taken. Pick another time.', 'ok']);
  }
});

test('one child booked from two sessions at once keeps one time', async () => {
  const { classId, teacher, families } = classroom(1);
  const [{ child, client }] = families;
  const second = person('parent');
  sql(`insert into public.memberships (org_id, user_id, role) select org_id, '${second}', 'guardian' from public.classes where id = '${classId}';
       insert into public.student_guardians (student_id, user_id) values ('${child}', '${second}')`);
  const other = clientWithToken(userToken(second));
  for (let round = 0; round < 5; round += 1) {
    const start = Date.now() + (round + 2) * 86_400_000;
    const conference = await teacher.rpc('create_conference', {
      p_class: classId,
      p_title: `Round ${round}`,
      p_slots: [0, 1].map((n) => ({
        starts_at: new Date(start + n * 900_000).toISOString(),
        ends_at: new Date(start + (n + 1) * 900_000).toISOString(),
      })),
    });
    const slots = sql(`select string_agg(id::text, ',' order by starts_at) from public.meeting_slots where conference_id = '${conference.data}'`).split(',');
    const answers = await Promise.all([
      client.rpc('book_meeting_slot', { p_slot: slots[0], p_student: child }),
      other.rpc('book_meeting_slot', { p_slot: slots[1], p_student: child }),
    ]);
    assert.deepEqual(outcomes(answers), ['ok', 'ok']);
    assert.equal(sql(`select count(*) from public.meeting_slots where conference_id = '${conference.data}' and booked_student_id = '${child}'`), '1');
  }
});

test('families moving to new times while the teacher frees their old ones and others book them', async () => {
  // Twelve families hold a time each (A) and move to a second time of their own (B) while the
  // teacher frees every A and twelve more families try to book them, all at once. Whatever the
  // order: nobody waits into a deadlock or gets a 5xx, every move lands, and no child ends up
  // with two times or with a time its family was refused.
  const { classId, teacher, families } = classroom(24);
  const movers = families.slice(0, 12);
  const takers = families.slice(12);
  for (let round = 0; round < 3; round += 1) {
    const start = Date.now() + (round + 2) * 86_400_000;
    const conference = await teacher.rpc('create_conference', {
      p_class: classId,
      p_title: `Round ${round}`,
      p_slots: Array.from({ length: 24 }, (_, n) => ({
        starts_at: new Date(start + n * 900_000).toISOString(),
        ends_at: new Date(start + (n + 1) * 900_000).toISOString(),
      })),
    });
    assert.equal(conference.error, null);
    const slots = sql(`select string_agg(id::text, ',' order by starts_at) from public.meeting_slots where conference_id = '${conference.data}'`).split(',');
    const first = (i) => slots[2 * i];
    const second = (i) => slots[2 * i + 1];
    for (const [i, f] of movers.entries()) {
      assert.equal((await f.client.rpc('book_meeting_slot', { p_slot: first(i), p_student: f.child })).error, null);
    }
    const [moved, freed, taken] = await Promise.all([
      Promise.all(movers.map((f, i) => f.client.rpc('book_meeting_slot', { p_slot: second(i), p_student: f.child }))),
      Promise.all(movers.map((_, i) => teacher.rpc('cancel_meeting_booking', { p_slot: first(i) }))),
      Promise.all(takers.map((f, i) => f.client.rpc('book_meeting_slot', { p_slot: first(i), p_student: f.child }))),
    ]);
    assert.deepEqual([...new Set(outcomes([...moved, ...freed]))], ['ok']);
    for (const answer of outcomes(taken)) assert.match(answer, /^(ok|400 That time was just taken\. Pick another time\.)$/);
    const times = sql(`select booked_student_id || '=' || id from public.meeting_slots
                       where conference_id = '${conference.data}' and booked_student_id is not null`).split('\n').filter(Boolean);
    const held = (child) => times.filter((t) => t.startsWith(`${child}=`)).map((t) => t.split('=')[1]);
    for (const [i, f] of movers.entries()) assert.deepEqual(held(f.child), [second(i)]);
    for (const [i, f] of takers.entries()) assert.ok(held(f.child).every((slot) => slot === first(i) && !taken[i].error));
  }
});

test('a family reads another family\'s time as taken, without who booked it or for which child', async () => {
  const { classId, teacher, families } = classroom(2);
  const [booker, other] = families;
  const start = Date.now() + 3 * 86_400_000;
  const conference = await teacher.rpc('create_conference', {
    p_class: classId,
    p_title: 'Who booked',
    p_slots: [0, 1].map((n) => ({
      starts_at: new Date(start + n * 900_000).toISOString(),
      ends_at: new Date(start + (n + 1) * 900_000).toISOString(),
    })),
  });
  assert.equal(conference.error, null);
  const [taken] = sql(`select string_agg(id::text, ',' order by starts_at) from public.meeting_slots where conference_id = '${conference.data}'`).split(',');
  assert.equal((await booker.client.rpc('book_meeting_slot', { p_slot: taken, p_student: booker.child })).error, null);

  // The conferences screen's own read.
  const columns =
    '*, classes!inner(name, org_id), meeting_slots:meeting_slots_shown(id, starts_at, ends_at, location, booked_by, booked_at, booked_student_id, booker:profiles!meeting_slots_booked_by_fkey(full_name), student:students!meeting_slots_booked_student_id_fkey(first_name, last_name, preferred_name))';
  const bookingAsSeenBy = async (client) => {
    const { data, error } = await client.from('conferences').select(columns).eq('id', conference.data).single();
    assert.equal(error, null);
    return data.meeting_slots
      .sort((a, b) => a.starts_at.localeCompare(b.starts_at))
      .map((slot) => [slot.booked_by, slot.booked_student_id, slot.booked_at !== null, slot.booker]);
  };
  const open = [null, null, false, null];
  const cases = [
    [teacher, 'the teacher', [booker.parent, booker.child, true]],
    [booker.client, 'the booking family', [booker.parent, booker.child, true]],
    [other.client, 'another family', ['00000000-0000-0000-0000-000000000000', null, false, null]],
  ];
  for (const [client, who, expected] of cases) {
    const [first, second] = await bookingAsSeenBy(client);
    assert.deepEqual(first.slice(0, 3), expected.slice(0, 3), who);
    if (expected.length > 3) assert.equal(first[3], expected[3], who);
    assert.deepEqual(second, open, who);
  }
  const direct = await other.client.from('meeting_slots').select('id, booked_by').eq('conference_id', conference.data);
  assert.equal(direct.error, null);
  assert.deepEqual(direct.data, [], 'another family reads no row of the table itself');
});
