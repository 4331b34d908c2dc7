-- A school year of one school: 1,000 students in 40 classes (each with a teacher on its
-- students' teams), 1,500 family members, 20,000 messages, 2,000 posts of which 300 positive notes, seen records and acknowledgements,
-- conference bookings and sign-up claims. The coordinator and the case manager (on the team of
-- 30 students) are made before this runs; their ids come in as psql variables.
\set ON_ERROR_STOP 1
begin;
select setseed(0.42);
insert into public.organizations (id, kind, name, time_zone)
values ('00000000-0000-0000-0000-0000000000aa', 'school', 'Bench Elementary', 'America/Chicago');
insert into public.memberships (org_id, user_id, role) values
  ('00000000-0000-0000-0000-0000000000aa', :'coord', 'sped_coordinator'),
  ('00000000-0000-0000-0000-0000000000aa', :'cm', 'case_manager');

create temporary table cls as
select gen_random_uuid() as id, n from generate_series(1, 40) n;
insert into public.classes (id, org_id, name, school_year)
select id, '00000000-0000-0000-0000-0000000000aa', 'Room ' || n, '2026-2027' from cls;
insert into public.class_staff (class_id, user_id) select id, :'coord' from cls;

create temporary table stu as
select gen_random_uuid() as id, n, (n - 1) % 40 + 1 as class_n from generate_series(1, 1000) n;
insert into public.students (id, org_id, first_name, last_name)
select id, '00000000-0000-0000-0000-0000000000aa', 'First' || n, 'Last' || lpad(n::text, 4, '0') from stu;
insert into public.class_enrollments (class_id, student_id)
select c.id, s.id from stu s join cls c on c.n = s.class_n;
insert into public.student_team (student_id, user_id, scope)
select id, :'cm', 'full' from stu where n <= 30;
-- Each class has its own teacher, on the team of each of its 25 students, so the team rows are
-- those of a whole school and not only the case manager's.
create temporary table tch as select gen_random_uuid() as user_id, c.id as class_id, c.n from cls c;
insert into auth.users (id, email, raw_user_meta_data)
select user_id, 'teacher' || n || '@bench.example', jsonb_build_object('full_name', 'Teacher ' || n) from tch;
insert into public.memberships (org_id, user_id, role)
select '00000000-0000-0000-0000-0000000000aa', user_id, 'gen_ed_teacher' from tch;
insert into public.class_staff (class_id, user_id) select class_id, user_id from tch;
insert into public.student_team (student_id, user_id, scope)
select s.id, t.user_id, 'accommodations' from stu s join tch t on t.n = s.class_n;

-- 1,500 family members: one for each student, a second for every other student.
create temporary table fam as
select gen_random_uuid() as user_id, s.id as student_id, s.n, k
from stu s cross join generate_series(1, 2) k where k = 1 or s.n % 2 = 0;
insert into auth.users (id, email, raw_user_meta_data)
select user_id, 'family' || n || '-' || k || '@bench.example', jsonb_build_object('full_name', 'Family ' || n || '-' || k) from fam;
insert into public.memberships (org_id, user_id, role)
select '00000000-0000-0000-0000-0000000000aa', user_id, 'guardian' from fam;
insert into public.student_guardians (student_id, user_id) select student_id, user_id from fam;

-- One conversation per student with its first family member and the coordinator; 20 messages
-- each over the year, every third from the family.
create temporary table conv as select gen_random_uuid() as id, s.id as student_id, s.n from stu s;
insert into public.conversations (id, org_id, kind, student_id)
select id, '00000000-0000-0000-0000-0000000000aa', 'family', student_id from conv;
insert into public.conversation_members (conversation_id, user_id, last_read_at)
select c.id, f.user_id, now() - interval '20 days' from conv c join fam f on f.student_id = c.student_id and f.k = 1
union all select c.id, :'coord', now() from conv c;
insert into public.messages (conversation_id, org_id, sender_id, body, created_at)
select c.id, '00000000-0000-0000-0000-0000000000aa',
       case when m % 3 = 0 then f.user_id else :'coord'::uuid end,
       'Message ' || m, now() - (random() * 300) * interval '1 day'
from conv c join fam f on f.student_id = c.student_id and f.k = 1 cross join generate_series(1, 20) m;

-- 1,700 class posts and 300 positive notes.
create temporary table pst as
select gen_random_uuid() as id, n, (n - 1) % 40 + 1 as class_n from generate_series(1, 2000) n;
insert into public.posts (id, org_id, class_id, author_id, kind, title, body, audience, require_ack, published_at)
select p.id, '00000000-0000-0000-0000-0000000000aa', c.id, :'coord',
       case when p.n <= 300 then 'praise' else 'update' end, null, 'Post ' || p.n,
       case when p.n <= 300 then 'tagged' else 'class' end, p.n % 10 = 0,
       now() - (random() * 300) * interval '1 day'
from pst p join cls c on c.n = p.class_n;
insert into public.post_tags (post_id, student_id)
select p.id, s.id from pst p join stu s on s.n = p.class_n + 40 * (((p.n - 1) / 40) % 25)
where p.n <= 300;

-- Each family member opens about half of their class's updates; a few acknowledge.
insert into public.post_seen (post_id, user_id, seen_at)
select p.id, f.user_id, least(pp.published_at + interval '3 hours', now())
from pst p join stu s on s.class_n = p.class_n join fam f on f.student_id = s.id
join public.posts pp on pp.id = p.id
where p.n > 300 and random() < 0.5;
insert into public.post_acknowledgements (post_id, user_id)
select ps.post_id, ps.user_id from public.post_seen ps join public.posts p on p.id = ps.post_id
where p.require_ack and p.org_id = '00000000-0000-0000-0000-0000000000aa';

-- Conferences: one per class with 30 times, most booked; sign-up sheets with claims.
insert into public.conferences (id, class_id, title) select id, id, 'Conferences' from cls;
insert into public.meeting_slots (conference_id, starts_at, ends_at, booked_by, booked_at, booked_student_id)
select c.id, now() + (x.slot * 15) * interval '1 minute', now() + (x.slot * 15 + 15) * interval '1 minute',
       f.user_id, now() - interval '5 days', s.id
from cls c join stu s on s.class_n = c.n join fam f on f.student_id = s.id and f.k = 1
cross join lateral (select (s.n - 1) / 40 as slot) x
where random() < 0.8;
insert into public.signup_sheets (id, class_id, title) select id, id, 'Field day' from cls;
insert into public.signup_items (sheet_id, label, needed, position)
select id, 'Snacks', 200, 0 from cls;
insert into public.signup_claims (item_id, user_id, quantity, student_id, created_at)
select i.id, f.user_id, 1, case when f.k = 1 then s.id end, now() - interval '9 days'
from cls c join public.signup_items i on i.sheet_id = c.id join stu s on s.class_n = c.n
join fam f on f.student_id = s.id where random() < 0.6;
commit;
analyze;
