-- A class of 32 families for the claims and bookings benchmark (run with -v org=… -v teacher=…;
-- the families are the rows of bench_families). Each family has one child in the class; a sheet
-- holds an item per family and two shared items, a conference a pair of times per family and two
-- shared times, all in the future. Prints a line per family: item, first time, second time, child,
-- then the shared items and times.
insert into public.organizations (id, kind, name) values (:'org', 'school', 'Bench Elementary');
insert into public.memberships (org_id, user_id, role) values (:'org', :'teacher', 'case_manager');
insert into public.memberships (org_id, user_id, role) select :'org', user_id, 'guardian' from bench_families;
insert into public.classes (id, org_id, name, school_year)
values ('00000000-0000-0000-0000-0000000000c1', :'org', 'Room 12', '2026-2027');
insert into public.class_staff (class_id, user_id) values ('00000000-0000-0000-0000-0000000000c1', :'teacher');
insert into public.students (id, org_id, first_name, last_name)
select ('00000000-0000-0000-0001-' || lpad(n::text, 12, '0'))::uuid, :'org', 'Child', 'Family ' || n from bench_families;
insert into public.class_enrollments (class_id, student_id)
select '00000000-0000-0000-0000-0000000000c1', ('00000000-0000-0000-0001-' || lpad(n::text, 12, '0'))::uuid from bench_families;
insert into public.student_guardians (student_id, user_id)
select ('00000000-0000-0000-0001-' || lpad(n::text, 12, '0'))::uuid, user_id from bench_families;

insert into public.signup_sheets (id, class_id, title)
values ('00000000-0000-0000-0000-0000000000a1', '00000000-0000-0000-0000-0000000000c1', 'Field day');
-- Positions 1–32: an item per family, needing 5; 33 and 34: shared, needing 40 (32 clients
-- asking 1 or 2 each want 32 to 64).
insert into public.signup_items (id, sheet_id, label, needed, position)
select ('00000000-0000-0000-0002-' || lpad(p::text, 12, '0'))::uuid, '00000000-0000-0000-0000-0000000000a1',
       'Item ' || p, case when p <= 32 then 5 else 40 end, p
from generate_series(1, 34) p;

insert into public.conferences (id, class_id, title)
values ('00000000-0000-0000-0000-0000000000b1', '00000000-0000-0000-0000-0000000000c1', 'Fall conferences');
-- Times 1–64: two per family; 65 and 66: shared.
insert into public.meeting_slots (id, conference_id, starts_at, ends_at)
select ('00000000-0000-0000-0003-' || lpad(s::text, 12, '0'))::uuid, '00000000-0000-0000-0000-0000000000b1',
       date_trunc('day', now()) + interval '2 days' + s * interval '10 minutes',
       date_trunc('day', now()) + interval '2 days' + (s + 1) * interval '10 minutes'
from generate_series(1, 66) s;
analyze;

select '00000000-0000-0000-0002-' || lpad(n::text, 12, '0'), '00000000-0000-0000-0003-' || lpad((2 * n - 1)::text, 12, '0'),
       '00000000-0000-0000-0003-' || lpad((2 * n)::text, 12, '0'), '00000000-0000-0000-0001-' || lpad(n::text, 12, '0')
from bench_families order by n;
