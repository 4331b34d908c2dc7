-- A district at full size: 20 schools, 500 staff (a quarter of them with a verified second step,
-- 20 paused), 250 classes, 5,000 students each in one or two classes, 300 open invitations.
-- The district administrator (:boss) and the heavy user (:heavy, a case manager who teaches 40
-- classes, sits on 400 teams and wrote 2,000 messages in 400 conversations) are made before this
-- runs; their ids come in as psql variables.
\set ON_ERROR_STOP 1
begin;
select setseed(0.19);
insert into public.organizations (id, kind, name, time_zone, email_domains)
values ('00000000-0000-0000-0000-0000000000ad', 'district', 'Bench District', 'America/Chicago', '{bench.example}');
create temporary table sch as
select gen_random_uuid() as id, n from generate_series(1, 20) n;
insert into public.schools (id, org_id, name, time_zone)
select id, '00000000-0000-0000-0000-0000000000ad', 'School ' || lpad(n::text, 2, '0'), 'America/Chicago' from sch;

create temporary table staff as
select gen_random_uuid() as id, n, (n - 1) % 20 + 1 as school_n from generate_series(1, 498) n;
insert into auth.users (id, email, raw_user_meta_data, last_sign_in_at)
select id, 'staff' || n || '@bench.example', jsonb_build_object('full_name', 'Staff ' || n), now() - n * interval '1 hour'
from staff;
insert into public.memberships (org_id, user_id, role, school_id, status)
select '00000000-0000-0000-0000-0000000000ad', s.id,
       (array['case_manager', 'service_provider', 'gen_ed_teacher', 'para', 'sped_coordinator'])[s.n % 5 + 1],
       h.id, case when s.n % 25 = 0 then 'suspended' else 'active' end
from staff s join sch h on h.n = s.school_n;
insert into public.memberships (org_id, user_id, role, school_id) values
  ('00000000-0000-0000-0000-0000000000ad', :'boss', 'district_admin', null),
  ('00000000-0000-0000-0000-0000000000ad', :'heavy', 'case_manager', (select id from sch where n = 1));
insert into auth.mfa_factors (user_id, friendly_name, factor_type, status, secret)
select id, 'Phone', 'totp', 'verified', 'JBSWY3DPEHPK3PXP' from staff where n % 4 = 0;

create temporary table cls as
select gen_random_uuid() as id, n, (select id from staff where staff.n = ((c.n - 1) % 498) + 1) as teacher
from generate_series(1, 250) c(n);
insert into public.classes (id, org_id, name, school_year, created_by)
select id, '00000000-0000-0000-0000-0000000000ad', 'Room ' || n, '2026-2027', teacher from cls;
insert into public.class_staff (class_id, user_id) select id, teacher from cls;
insert into public.class_staff (class_id, user_id) select id, :'heavy' from cls where n <= 40;

create temporary table stu as
select gen_random_uuid() as id, n from generate_series(1, 5000) n;
insert into public.students (id, org_id, first_name, last_name)
select id, '00000000-0000-0000-0000-0000000000ad', 'First' || n, 'Last' || lpad(n::text, 4, '0') from stu;
insert into public.class_enrollments (class_id, student_id)
select c.id, s.id from stu s join cls c on c.n = (s.n - 1) % 250 + 1;
insert into public.class_enrollments (class_id, student_id)
select c.id, s.id from stu s join cls c on c.n = (s.n * 7) % 250 + 1 where s.n % 2 = 0
on conflict do nothing;
insert into public.student_team (student_id, user_id, scope)
select id, :'heavy', 'full' from stu where n <= 400;

insert into public.invites (org_id, role, school_id, email, created_by)
select '00000000-0000-0000-0000-0000000000ad', 'para', (select id from sch where sch.n = g % 20 + 1),
       'waiting' || g || '@bench.example', :'boss'
from generate_series(1, 300) g;

-- The heavy user's conversations: one per team student with the boss, five messages each.
create temporary table conv as
select gen_random_uuid() as id, s.n, s.id as student_id from stu s where s.n <= 400;
insert into public.conversations (id, org_id, kind, title, created_by, student_id)
select id, '00000000-0000-0000-0000-0000000000ad', 'staff', 'About ' || n, :'heavy', student_id from conv;
insert into public.conversation_members (conversation_id, user_id)
select id, :'heavy'::uuid from conv union all select id, :'boss'::uuid from conv;
insert into public.messages (conversation_id, sender_id, body, created_at)
select c.id, :'heavy', 'Note ' || k || ' about the week, with enough words to look like a real message.',
       now() - (k * 10 + c.n) * interval '1 hour'
from conv c cross join generate_series(1, 5) k;
commit;
analyze;
