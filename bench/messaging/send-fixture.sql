-- A school of 500 members for the send → shown benchmark; the psql variable org names it.
-- Member n is staff (case manager) when n is even, family when odd. Conversation k (0–50) is
-- about student k, between staff member 2k and family member 2k + 1, with 60 earlier messages:
-- conversation 0 is the one measured, 1–50 are the busy ones. Members 102–499 only belong to
-- the school. Prints the ids the benchmark needs as one JSON object.
insert into public.organizations (id, kind, name) values (:'org', 'school', 'Send Bench School');
insert into auth.users (email, raw_user_meta_data)
select 'send-' || n || '@bench.example', jsonb_build_object('full_name', 'Member ' || n)
from generate_series(0, 499) n;
create temporary table bench_members as
select u.id, split_part(split_part(u.email, '@', 1), '-', 2)::int as n
from auth.users u where u.email like 'send-%@bench.example';
insert into public.memberships (org_id, user_id, role)
select :'org', id, case when n % 2 = 0 then 'case_manager' else 'guardian' end from bench_members;

create temporary table bench_rooms as
select k, gen_random_uuid() as student_id, gen_random_uuid() as conversation_id,
       (select id from bench_members where n = 2 * k) as staff_id,
       (select id from bench_members where n = 2 * k + 1) as family_id
from generate_series(0, 50) k;
insert into public.students (id, org_id, first_name, last_name)
select student_id, :'org', 'Student', 'Number ' || k from bench_rooms;
insert into public.student_team (student_id, user_id, scope) select student_id, staff_id, 'full' from bench_rooms;
insert into public.student_guardians (student_id, user_id) select student_id, family_id from bench_rooms;
insert into public.conversations (id, org_id, kind, student_id, created_by, last_message_at)
select conversation_id, :'org', 'family', student_id, staff_id, now() from bench_rooms;
insert into public.conversation_members (conversation_id, user_id)
select conversation_id, staff_id from bench_rooms union all select conversation_id, family_id from bench_rooms;
insert into public.messages (conversation_id, org_id, sender_id, body, source_language, created_at)
select conversation_id, :'org', case when i % 2 = 0 then staff_id else family_id end,
       'Earlier message ' || i || ' about the day.', 'en', now() - make_interval(mins => 61 - i)
from bench_rooms, generate_series(1, 60) i;
analyze;

select json_build_object(
  'org', :'org',
  'members', (select json_agg(id order by n) from bench_members),
  'conversations', (select json_agg(conversation_id order by k) from bench_rooms));
