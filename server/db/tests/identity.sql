-- Who may read and write the identity tables: a member, a suspended member and an outsider, plus
-- a workspace that requires two-step sign-in for staff.
begin;
\ir fixtures/people.sql
select plan(36);

select has_table('public', t, t) from unnest(array['profiles', 'organizations', 'schools', 'memberships']) t;
select ok(bool_and(relrowsecurity), 'row-level security is on for every identity table')
  from pg_class where oid in ('public.profiles'::regclass, 'public.organizations'::regclass,
                              'public.schools'::regclass, 'public.memberships'::regclass);
select fk_ok('public', 'memberships', 'user_id', 'public', 'profiles', 'id');

-- Accounts; the profile comes from the sign-up metadata.
insert into auth.users (email, raw_user_meta_data) values
  ('member@test.example',    '{"full_name": "  Maya Member ", "preferred_language": "es"}'),
  ('colleague@test.example', '{"full_name": "Carl Colleague", "preferred_language": "klingon"}'),
  ('suspended@test.example', '{"full_name": "Sam Suspended"}'),
  ('outsider@test.example',  '{}'),
  ('staff2fa@test.example',  '{"full_name": "Tess Twostep"}'),
  ('parent2fa@test.example', '{"full_name": "Pat Parent"}');
insert into people select split_part(email, '@', 1), id from auth.users where email like '%@test.example';

select results_eq(
  $$ select full_name, preferred_language from public.profiles where id = pg_temp.uid('member') $$,
  $$ values ('Maya Member', 'es') $$,
  'the profile takes the trimmed name and the language from the sign-up metadata');
select results_eq(
  $$ select full_name, preferred_language, show_iep_tools from public.profiles where id = pg_temp.uid('colleague') $$,
  $$ values ('Carl Colleague', null::text, true) $$,
  'an unknown language is left out instead of blocking the sign-up');
select is((select full_name from public.profiles where id = pg_temp.uid('outsider')), '',
  'no metadata gives an empty name');

insert into public.organizations (id, kind, name) values
  ('00000000-0000-0000-0000-00000000000a', 'school', 'Alder School'),
  ('00000000-0000-0000-0000-00000000000b', 'personal', 'Birch Classroom');
insert into public.organizations (id, kind, name, require_staff_mfa) values
  ('00000000-0000-0000-0000-00000000000c', 'district', 'Cedar District', true);
insert into public.schools (org_id, name) values
  ('00000000-0000-0000-0000-00000000000a', 'Alder Elementary'),
  ('00000000-0000-0000-0000-00000000000b', 'Birch Annex'),
  ('00000000-0000-0000-0000-00000000000c', 'Cedar Middle');
insert into public.memberships (org_id, user_id, role, status) values
  ('00000000-0000-0000-0000-00000000000a', pg_temp.uid('member'), 'case_manager', 'active'),
  ('00000000-0000-0000-0000-00000000000a', pg_temp.uid('colleague'), 'guardian', 'active'),
  ('00000000-0000-0000-0000-00000000000a', pg_temp.uid('suspended'), 'para', 'suspended'),
  ('00000000-0000-0000-0000-00000000000b', pg_temp.uid('outsider'), 'case_manager', 'active'),
  ('00000000-0000-0000-0000-00000000000c', pg_temp.uid('staff2fa'), 'gen_ed_teacher', 'active'),
  ('00000000-0000-0000-0000-00000000000c', pg_temp.uid('parent2fa'), 'guardian', 'active');

select throws_ok(
  $$ insert into public.memberships (org_id, user_id, role)
     values ('00000000-0000-0000-0000-00000000000a', pg_temp.uid('member'), 'para') $$,
  '23505', null, 'one membership per user and workspace');
select is((select message_retention_days || '/' || draft_retention_days from public.organizations
           where name = 'Alder School'), '2555/90', 'retention defaults');

-- A member sees their workspace and its active people, and nothing of another workspace.
select pg_temp.act_as('member');
select results_eq($$ select full_name from public.profiles order by 1 $$,
  $$ values ('Carl Colleague'), ('Maya Member') $$, 'member: own profile and active co-members');
select results_eq($$ select role from public.memberships order by 1 $$,
  $$ values ('case_manager'), ('guardian') $$, 'member: the active memberships of the workspace');
select results_eq($$ select name from public.organizations $$, $$ values ('Alder School') $$,
  'member: only their own workspace');
select results_eq($$ select name from public.schools $$, $$ values ('Alder Elementary') $$,
  'member: only their workspace''s schools');
select results_eq($$ select o.name from public.memberships m join public.organizations o on o.id = m.org_id
                     where m.user_id = auth.uid() $$,
  $$ values ('Alder School') $$, 'member: the embed of their workspace resolves');

-- Writing: one's own profile only, and only the editable columns.
select results_eq($$ with u as (update public.profiles set preferred_language = 'fr' where id = auth.uid() returning 1)
                     select count(*)::int from u $$, $$ values (1) $$, 'member: updates their own profile');
select results_eq($$ with u as (update public.profiles set full_name = 'Hacked' where id = pg_temp.uid('colleague') returning 1)
                     select count(*)::int from u $$, $$ values (0) $$, 'member: cannot update a co-member''s profile');
select throws_ok($$ update public.profiles set id = gen_random_uuid() where id = auth.uid() $$,
  '42501', null, 'member: cannot change a profile''s id');
select throws_ok($$ insert into public.organizations (kind, name) values ('school', 'Mine') $$,
  '42501', null, 'member: cannot create a workspace directly');
select throws_ok($$ update public.memberships set role = 'district_admin' where user_id = auth.uid() $$,
  '42501', null, 'member: cannot change their own role');
reset role;

-- A suspended member counts as no member: their own profile and nothing of the workspace.
select pg_temp.act_as('suspended');
select results_eq($$ select full_name from public.profiles $$, $$ values ('Sam Suspended') $$,
  'suspended: only their own profile');
select is_empty($$ select 1 from public.memberships $$, 'suspended: no memberships');
select is_empty($$ select 1 from public.organizations $$, 'suspended: not the workspace');
select is_empty($$ select 1 from public.schools $$, 'suspended: not its schools');
reset role;

select pg_temp.act_as('member');
select results_eq($$ select count(*)::int from public.profiles where full_name = 'Sam Suspended' $$,
  $$ values (0) $$, 'member: a suspended member''s profile is not shared');
reset role;

-- An outsider sees only their own workspace.
select pg_temp.act_as('outsider');
select results_eq($$ select full_name from public.profiles $$, $$ values ('') $$, 'outsider: only their own profile');
select results_eq($$ select name from public.organizations $$, $$ values ('Birch Classroom') $$,
  'outsider: only their own workspace');
select results_eq($$ select name from public.schools $$, $$ values ('Birch Annex') $$, 'outsider: only their own schools');
select results_eq($$ select count(*)::int from public.memberships $$, $$ values (1) $$,
  'outsider: only their own membership');
reset role;

-- Two-step workspaces: staff at one step see their own rows (to be asked for the second step)
-- but not the workspace's people or schools; after the second step they do.
select pg_temp.act_as('staff2fa', 'aal1');
select results_eq($$ select name from public.organizations $$, $$ values ('Cedar District') $$,
  'two-step staff at aal1: their workspace row');
select results_eq($$ select role from public.memberships $$, $$ values ('gen_ed_teacher') $$,
  'two-step staff at aal1: only their own membership');
select results_eq($$ select full_name from public.profiles $$, $$ values ('Tess Twostep') $$,
  'two-step staff at aal1: no co-member profiles');
reset role;
select pg_temp.act_as('staff2fa', 'aal2');
select results_eq($$ select full_name from public.profiles order by 1 $$,
  $$ values ('Pat Parent'), ('Tess Twostep') $$, 'two-step staff at aal2: co-member profiles');
reset role;
select pg_temp.act_as('parent2fa', 'aal1');
select results_eq($$ select name from public.schools $$, $$ values ('Cedar Middle') $$,
  'families are not held to the staff two-step rule');
reset role;

-- Anonymous callers read nothing.
set local role anon;
select throws_ok($$ select * from public.profiles $$, '42501', null, 'anon: no access to profiles');
reset role;

select * from finish();
rollback;
