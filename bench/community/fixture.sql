-- The community benchmark's data: 10,000 published posts (a third for educators only) with two
-- replies each, by 200 authors; an educator and a family member who each muted 20 authors; a
-- coordinator of a workspace with 1,000 students and a writer who works with none.
insert into auth.users (id, email, raw_user_meta_data)
select ('00000000-0000-4000-8000-' || lpad(i::text, 12, '0'))::uuid, 'author' || i || '@bench.test',
       jsonb_build_object('full_name', 'Author Number' || i)
from generate_series(1, 200) i;
insert into auth.users (id, email, raw_user_meta_data) values
  ('10000000-0000-4000-8000-000000000001', 'educator@bench.test', '{"full_name": "Edu Reader"}'),
  ('10000000-0000-4000-8000-000000000002', 'family@bench.test', '{"full_name": "Fam Reader"}'),
  ('10000000-0000-4000-8000-000000000003', 'coordinator@bench.test', '{"full_name": "Coord Writer"}'),
  ('10000000-0000-4000-8000-000000000004', 'newcomer@bench.test', '{"full_name": "New Writer"}');

insert into public.organizations (id, kind, name) values ('20000000-0000-4000-8000-000000000001', 'school', 'Bench School');
insert into public.memberships (org_id, user_id, role)
select '20000000-0000-4000-8000-000000000001', u.id,
       case when u.email like 'family%' then 'guardian' when u.email like 'coordinator%' then 'sped_coordinator'
            else 'case_manager' end
from auth.users u where u.email like '%@bench.test';

-- Letters only, so no generated name is a common word.
insert into public.students (org_id, first_name, last_name)
select '20000000-0000-4000-8000-000000000001',
       initcap(translate(substr(md5('f' || i), 1, 7), '0123456789', 'ghijklmnop')),
       initcap(translate(substr(md5('l' || i), 1, 8), '0123456789', 'ghijklmnop'))
from generate_series(1, 1000) i;

-- Written by the system, as a migration would: the author fields come from the database.
insert into public.community_posts (author_id, title, body, audience, created_at)
select ('00000000-0000-4000-8000-' || lpad((i % 200 + 1)::text, 12, '0'))::uuid,
       'Question ' || i || ' about visual timers',
       'What has worked for transitions in your room? Post number ' || i || ' of the benchmark.',
       case i % 3 when 0 then 'teachers' when 1 then 'everyone' else 'parents' end,
       now() - make_interval(mins => i)
from generate_series(1, 10000) i;
insert into public.community_comments (post_id, author_id, body)
select p.id, ('00000000-0000-4000-8000-' || lpad((n * 17 % 200 + 1)::text, 12, '0'))::uuid, 'A reply that helps.'
from public.community_posts p, generate_series(1, 2) n;

insert into public.community_mutes (user_id, muted_id)
select r.id, ('00000000-0000-4000-8000-' || lpad((i * 9)::text, 12, '0'))::uuid
from (values ('10000000-0000-4000-8000-000000000001'::uuid), ('10000000-0000-4000-8000-000000000002'::uuid)) r(id),
     generate_series(1, 20) i;
analyze;
