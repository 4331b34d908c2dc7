-- Conferences: who reads them and their times, who may create, delete, book, cancel and free,
-- one time per child, times that have started, removed accounts and children, the activity log,
-- a moved classroom, the texts for translation and the reminder the day before.
begin;
\ir fixtures/people.sql
\ir fixtures/roster.sql
\ir fixtures/class_items.sql
select plan(80);

select pg_temp.act_as('zoemom');
select public.book_meeting_slot(pg_temp.made('t1'), pg_temp.made('zoe'));
select pg_temp.as_system();

-- Reading: the class's staff and coordinators, and its families. The times as the screens read
-- them (`meeting_slots_shown`): every time, another family's booking as taken, with a marker
-- instead of who booked it and without the child or when. Whole rows of the table itself: staff
-- all, a family only its own booking.
select is(pg_temp.seen(who, 'select title from public.conferences') || ' | '
          || pg_temp.seen(who, 'select count(*) from public.meeting_slots_shown') || ' | '
          || pg_temp.seen(who, $$select coalesce(booked_by::text, '-') || '/' || coalesce(booked_student_id::text, '-') || '/'
                                       || (booked_at is not null) from public.meeting_slots_shown where id = pg_temp.made('t1')$$) || ' | '
          || pg_temp.seen(who, 'select count(*) from public.meeting_slots'),
          replace(replace(expected, 'ZOEMOM', pg_temp.uid('zoemom')::text), 'ZOE', pg_temp.made('zoe')::text),
          'reading: ' || who || ' ' || why)
from (values
  ('cm', 'Fall conferences | 3 | ZOEMOM/ZOE/true | 3', 'teaches Room 12'),
  ('para', 'Fall conferences | 3 | ZOEMOM/ZOE/true | 3', 'teaches Room 12 without the right to post'),
  ('coord', 'Fall conferences | 3 | ZOEMOM/ZOE/true | 3', 'coordinates the workspace'),
  ('teacher', ' | 0 |  | 0', 'teaches only Art'),
  ('boss', ' | 0 |  | 0', 'administers but teaches no class'),
  ('zoemom', 'Fall conferences | 3 | ZOEMOM/ZOE/true | 1', 'the booking family sees its own booking'),
  ('zoedad', 'Fall conferences | 3 | ZOEMOM/ZOE/true | 1', 'and so does the child''s other family member'),
  ('parent', 'Fall conferences | 3 | 00000000-0000-0000-0000-000000000000/-/false | 0',
   'another family sees the time taken, not who booked it nor for which child'),
  ('exparent', ' | 0 |  | 0', 'a restricted family member'),
  ('artmom', ' | 0 |  | 0', 'a family of another class'),
  ('outsider', ' | 0 |  | 0', 'another workspace')
) t(who, expected, why);
select is(pg_temp.seen('parent', format($$select count(*) from public.meeting_slots_shown
                                         where booked_by = %L or booked_student_id = %L$$, pg_temp.uid('zoemom'), pg_temp.made('zoe'))),
  '0', 'reading: a family cannot find another family''s booking by filtering on it');
select is(pg_temp.attempt('parent', 'update public.meeting_slots set booked_by = null'),
  '42501 permission denied for table meeting_slots', 'no direct writes to times');

-- Creating.
select is(pg_temp.attempt(who, format('select public.create_conference(%L, ''Spring'', %L::jsonb)', pg_temp.made('room12'),
                                      jsonb_build_array(jsonb_build_object('starts_at', now() + interval '3 days',
                                                                           'ends_at', now() + interval '3 days 10 minutes')))),
          expected, 'create_conference: ' || who || ' ' || why)
from (values
  ('cm', 'ok 1', 'a teacher of the class may'),
  ('coord', 'ok 1', 'a coordinator may'),
  ('para', '42501 You cannot schedule conferences for this class.', 'a para may not'),
  ('teacher', '42501 You cannot schedule conferences for this class.', 'a teacher of another class may not'),
  ('boss', '42501 You cannot schedule conferences for this class.', 'an administrator not teaching it may not'),
  ('parent', '42501 You cannot schedule conferences for this class.', 'a family may not')
) t(who, expected, why);
select is(pg_temp.attempt('cm', format('select public.create_conference(%L, %L, %L::jsonb, %L, %L)',
                                       pg_temp.made('room12'), title, slots, place, notes)),
          expected, 'create_conference: ' || why)
from (values
  (' ', '[]', null, null, '22023 The title must be 1 to 140 characters.', 'a blank title'),
  ('T', '[]', null, null, '22023 Open 1 to 80 times at once.', 'no times'),
  ('T', (select jsonb_agg(jsonb_build_object('starts_at', now() + n * interval '1 hour', 'ends_at', now() + n * interval '1 hour' + interval '10 minutes'))::text
         from generate_series(1, 81) n), null, null, '22023 Open 1 to 80 times at once.', '81 times'),
  ('T', jsonb_build_array(jsonb_build_object('starts_at', now() - interval '1 minute', 'ends_at', now() + interval '1 hour'))::text,
   null, null, '22023 Each day must be in the future.', 'a time that has started'),
  ('T', jsonb_build_array(jsonb_build_object('starts_at', now() + interval '2 hours', 'ends_at', now() + interval '1 hour'))::text,
   null, null, '22023 Each time must end after it starts.', 'a time ending before it starts'),
  ('T', jsonb_build_array(jsonb_build_object('starts_at', now() + interval '1 hour', 'ends_at', now() + interval '2 hours'),
                          jsonb_build_object('starts_at', now() + interval '90 minutes', 'ends_at', now() + interval '3 hours'))::text,
   null, null, '22023 Two of the times overlap.', 'overlapping times'),
  ('T', '[{"starts_at": "tomorrow-ish", "ends_at": "later"}]', null, null, '22023 Each time needs a start and an end.', 'unreadable times'),
  ('T', '[{"starts_at": "2099-01-01T10:00:00Z"}]', null, null, '22023 Each time needs a start and an end.', 'a time without an end'),
  ('T', jsonb_build_array(jsonb_build_object('starts_at', now() + interval '1 hour', 'ends_at', now() + interval '2 hours'))::text,
   repeat('p', 201), null, '22023 The place must be at most 200 characters.', 'a place over 200'),
  ('T', jsonb_build_array(jsonb_build_object('starts_at', now() + interval '1 hour', 'ends_at', now() + interval '2 hours'))::text,
   null, repeat('n', 2001), '22023 The note must be at most 2000 characters.', 'a note over 2000')
) t(title, slots, place, notes, expected, why);
select pg_temp.act_as('cm');
insert into made values ('spring', public.create_conference(pg_temp.made('room12'), ' Spring ',
  jsonb_build_array(jsonb_build_object('starts_at', '2099-03-02T15:15:00Z', 'ends_at', '2099-03-02T15:30:00Z'),
                    jsonb_build_object('starts_at', '2099-03-02T15:00:00Z', 'ends_at', '2099-03-02T15:15:00Z')),
  '  ', ' Bring the folder '));
select pg_temp.as_system();
select results_eq(
  format($$ select c.title, c.location, c.notes, c.source_language,
                   (select array_agg(to_char(s.starts_at at time zone 'UTC', 'HH24:MI') order by s.starts_at)
                    from public.meeting_slots s where s.conference_id = c.id)
            from public.conferences c where c.id = %L $$, pg_temp.made('spring')),
  $$ values ('Spring', null::text, 'Bring the folder', 'en', array['15:00', '15:15']) $$,
  'create_conference: trimmed, an empty place is none, back-to-back times are no overlap');

-- Booking: families of the class, for their own child, an open time not yet started.
select is(pg_temp.attempt(who, format('select public.book_meeting_slot(%L, %L)', pg_temp.made(slot), pg_temp.made(child))),
          expected, 'book_meeting_slot: ' || who || ' ' || why)
from (values
  ('parent', 't2', 'maya', 'ok 1', 'a family books an open time'),
  ('parent', 't1', 'maya', 'P0001 That time was just taken. Pick another time.', 'not a time another family has'),
  ('parent', 't2', 'zoe', '22023 That child is not yours in this class.', 'not for another family''s child'),
  ('exparent', 't2', 'maya', 'P0002 That time no longer exists.', 'a restricted family member sees no time'),
  ('artmom', 't2', 'ivy', 'P0002 That time no longer exists.', 'a family of another class sees no time'),
  ('cm', 't2', 'maya', '42501 Only families of the class can book a time.', 'staff do not book')
) t(who, slot, child, expected, why);
select is(pg_temp.attempt('parent', format('select public.book_meeting_slot(%L)', pg_temp.made('t2'))),
  'ok 1', 'book_meeting_slot: without a child, the family''s only child in the class');

-- One time per child: booking another time frees the first, whoever in the family booked it;
-- a failed booking leaves the first in place.
select pg_temp.as_system();
insert into public.memberships (org_id, user_id, role) values (pg_temp.made('oak'), pg_temp.uid('artmom'), 'guardian')
  on conflict do nothing;
insert into public.student_guardians (student_id, user_id) values (pg_temp.made('maya'), pg_temp.uid('artmom'));
select pg_temp.act_as('parent');
select public.book_meeting_slot(pg_temp.made('t2'), pg_temp.made('maya'));
select pg_temp.act_as('artmom');
select public.book_meeting_slot(pg_temp.made('t3'), pg_temp.made('maya'));
select pg_temp.as_system();
select is(pg_temp.seen('cm', format('select s.id = %L from public.meeting_slots s where s.booked_student_id = %L',
                                    pg_temp.made('t3'), pg_temp.made('maya'))),
  'true', 'book_meeting_slot: the second guardian''s booking replaces the first');
select is(pg_temp.attempt('parent', format('select public.book_meeting_slot(%L, %L)', pg_temp.made('t1'), pg_temp.made('maya'))),
  'P0001 That time was just taken. Pick another time.', 'book_meeting_slot: a taken time is refused');
select is((select booked_student_id from public.meeting_slots where id = pg_temp.made('t3')), pg_temp.made('maya'),
  'book_meeting_slot: and the child keeps its time');

-- Cancelling and freeing.
select is(pg_temp.attempt(who, format('select public.cancel_meeting_booking(%L)', pg_temp.made(slot))),
          expected, 'cancel_meeting_booking: ' || who || ' ' || why)
from (values
  ('artmom', 't3', 'ok 1', 'the family member who booked it'),
  ('parent', 't3', 'ok 1', 'the child''s other family member'),
  ('cm', 't3', 'ok 1', 'a teacher of the class frees it'),
  ('coord', 't3', 'ok 1', 'a coordinator frees it'),
  ('zoemom', 't3', '42501 Only the family who booked this time or the class''s teachers can cancel it.', 'not another family'),
  ('para', 't3', '42501 Only the family who booked this time or the class''s teachers can cancel it.', 'not a para'),
  ('teacher', 't3', 'P0002 That time no longer exists.', 'staff of another class see no time'),
  ('parent', 't2', 'ok 1', 'an open time is left open')
) t(who, slot, expected, why);
select pg_temp.act_as('cm');
select public.cancel_meeting_booking(pg_temp.made('t1'));
select pg_temp.as_system();
select results_eq(
  format($$ select booked_by, booked_at, booked_student_id from public.meeting_slots where id = %L $$, pg_temp.made('t1')),
  $$ values (null::uuid, null::timestamptz, null::uuid) $$, 'cancel_meeting_booking: a freed time is open again');
select results_eq(
  $$ select action, entity_type from public.audit_log where entity_type in ('conferences', 'meeting_slots') order by created_at $$,
  $$ values ('create', 'conferences'), ('create', 'conferences'), ('free', 'meeting_slots') $$,
  'audit: conferences created and a family''s time freed by staff; families'' own bookings are not logged');

-- A time that has started is kept.
select pg_temp.act_as('zoemom');
select public.book_meeting_slot(pg_temp.made('t1'), pg_temp.made('zoe'));
select pg_temp.as_system();
update public.meeting_slots set starts_at = now() - interval '5 minutes', ends_at = now() + interval '10 minutes'
  where id = pg_temp.made('t1');
select is(pg_temp.attempt(who, statement), expected, 'a started time: ' || why)
from (values
  ('zoemom', format('select public.cancel_meeting_booking(%L)', pg_temp.made('t1')),
   'P0001 That time has already started, so it is kept.', 'the family cannot cancel it'),
  ('cm', format('select public.cancel_meeting_booking(%L)', pg_temp.made('t1')),
   'P0001 That time has already started, so it is kept.', 'staff cannot free it'),
  ('zoemom', format('select public.book_meeting_slot(%L, %L)', pg_temp.made('t2'), pg_temp.made('zoe')),
   'P0001 Your current time has already started, so it is kept.', 'it cannot be replaced'),
  ('parent', format('select public.book_meeting_slot(%L, %L)', pg_temp.made('t1'), pg_temp.made('maya')),
   'P0001 That time was just taken. Pick another time.', 'nobody books it')
) t(who, statement, expected, why);
update public.meeting_slots set booked_by = null where id = pg_temp.made('t1');
select is(pg_temp.attempt('parent', format('select public.book_meeting_slot(%L, %L)', pg_temp.made('t1'), pg_temp.made('maya'))),
  'P0001 That time was just taken. Pick another time.', 'an open time that has started cannot be booked');

-- A deleted account or child reopens its times.
select pg_temp.act_as('zoemom');
select public.book_meeting_slot(pg_temp.made('t2'), pg_temp.made('zoe'));
select pg_temp.as_system();
-- Maya still has t3, booked by her other family member.
delete from auth.users where id = pg_temp.uid('zoemom');
delete from public.students where id = pg_temp.made('maya');
select is((select count(*) from public.meeting_slots where conference_id = pg_temp.made('fall') and booked_at is null), 3::bigint,
  'a deleted account and a deleted child leave their times open');

-- Deleting a conference.
select pg_temp.act_as('parent');
select is(pg_temp.attempt(who, format('select public.delete_conference(%L)', pg_temp.made('spring'))),
          expected, 'delete_conference: ' || who || ' ' || why)
from (values
  ('cm', 'ok 1', 'a teacher of the class may'),
  ('coord', 'ok 1', 'a coordinator may'),
  ('para', '42501 Only the class''s teachers can cancel these conferences.', 'a para may not'),
  ('teacher', 'P0002 Those conferences no longer exist.', 'staff of another class do not see them'),
  ('outsider', 'P0002 Those conferences no longer exist.', 'nobody from elsewhere')
) t(who, expected, why);
select pg_temp.act_as('cm');
select public.delete_conference(pg_temp.made('spring'));
select pg_temp.as_system();
select is((select count(*) from public.meeting_slots where conference_id = pg_temp.made('spring')), 0::bigint,
  'delete_conference: its times go with it');
select is((select metadata ->> 'bookings' from public.audit_log where action = 'delete' and entity_type = 'conferences'), '0',
  'delete_conference: logged with the number of bookings');

-- Anonymous callers.
set local role anon;
select throws_ok(format('select %s', what), '42501', null, 'anonymous callers: ' || why)
from (values
  ('* from public.meeting_slots', 'read no times'),
  ('* from public.meeting_slots_shown', 'nor as shown'),
  ($$public.book_meeting_slot(gen_random_uuid())$$, 'cannot book')
) t(what, why);
reset role;

-- Texts for translation: as the caller reads them (null for staff of another class), stored in
-- the shape the screens read.
select is(pg_temp.seen(who, format('select app_private.conference_content(%L)::text', pg_temp.made('fall'))),
          expected, 'conference_content: ' || who)
from (values
  ('coord', '{"texts": {"title": "Fall conferences"}, "translations": null, "source_language": "en"}'),
  ('teacher', '')
) t(who, expected);
select is(pg_temp.seen('coord', format('select app_private.signup_sheet_content(%L) -> ''texts''', pg_temp.made('zoo')))::jsonb,
  jsonb_build_object('title', 'Zoo trip', 'item:' || pg_temp.made('driver'), 'Driver', 'item:' || pg_temp.made('chaperone'), 'Chaperone'),
  'signup_sheet_content: the title and each item''s label by its id');
grant select on made, people to service_role;
set local role service_role;
select app_private.store_signup_sheet_translations(pg_temp.made('zoo'),
  jsonb_build_object('es', jsonb_build_object('title', 'Zoológico', 'item:' || pg_temp.made('driver'), 'Conductor',
                                              'item:' || gen_random_uuid(), 'Nadie', 'other', 'x'),
                     'xx', jsonb_build_object('title', 'Nope')));
select is(app_private.store_signup_sheet_translations(pg_temp.made('zoo'),
            jsonb_build_object('es', jsonb_build_object('item:' || pg_temp.made('chaperone'), 'Acompañante'))),
  jsonb_build_object('es', jsonb_build_object('title', 'Zoológico',
    'items', jsonb_build_object(pg_temp.made('driver'), 'Conductor', pg_temp.made('chaperone'), 'Acompañante'))),
  'store_signup_sheet_translations: merged by language and item; unknown languages, fields and items dropped');
select is(app_private.store_conference_translations(pg_temp.made('fall'),
            '{"ar": {"title": "مؤتمرات", "notes": "ملاحظة"}}'::jsonb) -> 'ar' ->> 'title',
  'مؤتمرات', 'store_conference_translations: stored as {title, notes}');
reset role;
select is(pg_temp.attempt('parent', format('select app_private.store_conference_translations(%L, ''{}'')', pg_temp.made('fall'))),
  '42501 permission denied for function store_conference_translations', 'families cannot store translations');
select is((select count(*) from app_private.content_kinds where body_key in ('signupSheetId', 'conferenceId')), 2::bigint,
  'both kinds are declared for on-content');

-- The reminder the day before, as the job runner calls it.
select pg_temp.as_system();
update public.meeting_slots set starts_at = now() + interval '20 hours', ends_at = now() + interval '20 hours 15 minutes',
  booked_by = pg_temp.uid('parent'), booked_at = now() - interval '3 days', booked_student_id = null
  where id = pg_temp.made('t1');
update public.meeting_slots set starts_at = now() + interval '21 hours', ends_at = now() + interval '21 hours 15 minutes',
  booked_by = pg_temp.uid('parent'), booked_at = now() - interval '1 hour'
  where id = pg_temp.made('t2');
update public.meeting_slots set starts_at = now() + interval '30 hours', ends_at = now() + interval '30 hours 15 minutes',
  booked_by = pg_temp.uid('parent'), booked_at = now() - interval '3 days'
  where id = pg_temp.made('t3');
update public.profiles set preferred_language = 'ar' where id = pg_temp.uid('parent');
set local role service_role;
select is(app_private.send_conference_reminders(500), 1,
  'reminders: only a booking starting within a day, booked before that day');
select is(app_private.send_conference_reminders(500), 0, 'reminders: each booking once');
reset role;
select results_eq(
  $$ select user_id, kind, subject, link, body ~ 'Room 12' from app_private.outgoing_mail $$,
  format($$ values (%L::uuid, 'conference_reminder', 'Reminder: مؤتمرات', '/signups', true) $$, pg_temp.uid('parent')),
  'reminders: one mail to the booker, the title in their language, linking to the sign-ups');
select is(pg_temp.attempt('parent', 'select app_private.send_conference_reminders(5)'),
  '42501 permission denied for function send_conference_reminders', 'reminders: only the job runner runs the job');
select is((select procedure::text from app_private.scheduled_jobs where name = 'send_conference_reminders'),
  'app_private.send_conference_reminders(integer)', 'reminders: declared as a scheduled job');

-- A classroom moved into a school keeps its conferences and bookings.
select pg_temp.add_people(array['pinedad@home.example']);
select pg_temp.as_system();
insert into public.memberships (org_id, user_id, role) values (pg_temp.made('pine'), pg_temp.uid('pinedad'), 'guardian');
select pg_temp.act_as('outsider');
insert into made values ('pine_class', public.create_class(pg_temp.made('pine'), 'Pine class', '2026-2027'));
select pg_temp.as_system();
insert into public.class_enrollments values (pg_temp.made('pine_class'), pg_temp.made('pia'));
insert into public.student_guardians (student_id, user_id) values (pg_temp.made('pia'), pg_temp.uid('pinedad'));
select pg_temp.act_as('outsider');
insert into made values ('pine_conf', public.create_conference(pg_temp.made('pine_class'), 'Pine talks',
  jsonb_build_array(jsonb_build_object('starts_at', now() + interval '2 days', 'ends_at', now() + interval '2 days 10 minutes'))));
select pg_temp.act_as('pinedad');
select public.book_meeting_slot((select id from public.meeting_slots_shown where conference_id = pg_temp.made('pine_conf')), pg_temp.made('pia'));
select pg_temp.as_system();
insert into public.memberships (org_id, user_id, role) values (pg_temp.made('oak'), pg_temp.uid('outsider'), 'case_manager');
select pg_temp.act_as('outsider');
select public.move_personal_workspace(pg_temp.made('pine'), pg_temp.made('oak'));
select is(pg_temp.seen(who, 'select c.title || '':'' || st.first_name from public.conferences c join public.meeting_slots s on s.conference_id = c.id join public.students st on st.id = s.booked_student_id'),
          expected, 'a moved classroom: ' || why)
from (values
  ('outsider', 'Pine talks:Pia', 'its teacher still sees the booking'),
  ('pinedad', 'Pine talks:Pia', 'the family still sees its time')
) t(who, expected, why);

select * from finish();
rollback;
