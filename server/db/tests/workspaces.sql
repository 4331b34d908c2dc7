-- Creating workspaces, inviting and joining with codes, and moving a classroom into a school:
-- who may do what, and what each refusal looks like.
begin;
\ir fixtures/people.sql
select plan(51);

insert into auth.users (email, raw_user_meta_data) values
  ('teacher@alder.example',   '{"full_name": "Tara Teacher"}'),
  ('admin@alder.example',     '{"full_name": "Ada Admin"}'),
  ('newhire@alder.example',   '{"full_name": "Ned Newhire"}'),
  ('intruder@elsewhere.example', '{"full_name": "Ivy Intruder"}'),
  ('parent@home.example',     '{"full_name": "Paul Parent"}'),
  ('guesser@home.example',    '{}');
insert into people select split_part(email, '@', 1), id from auth.users where email like '%.example';

-- Creating a classroom.
select pg_temp.act_as('teacher');
insert into made values ('classroom', public.create_workspace('  Tara''s Classroom  ', 'Europe/Berlin'));
select results_eq(
  $$ select o.kind, o.name, o.time_zone, m.role from public.organizations o
     join public.memberships m on m.org_id = o.id where o.id = (select id from made where what = 'classroom') $$,
  $$ values ('personal', 'Tara''s Classroom', 'Europe/Berlin', 'case_manager') $$,
  'create_workspace: a trimmed personal workspace with its teacher as special-education teacher');
select throws_ok($$ select public.create_workspace('Second one', 'UTC') $$, 'P0001',
  'You already have a classroom.', 'create_workspace: a second press makes no second classroom');
reset role;

select pg_temp.act_as('admin');
select throws_ok(format('select public.create_workspace(%L, %L)', name, zone), code, message, 'create_workspace: ' || why)
from (values
  (' x ', 'UTC', '22023', 'The workspace name must be 2 to 120 characters.', 'a one-letter name'),
  (repeat('n', 121), 'UTC', '22023', 'The workspace name must be 2 to 120 characters.', 'a name over 120 characters'),
  ('Good name', 'Mars/Olympus', '22023', 'Unknown time zone: Mars/Olympus', 'an unknown time zone')
) t(name, zone, code, message, why);

-- Creating a district or school.
select throws_ok(format('select public.create_organization(%L, %L, %L, %L::text[], %L, %L)',
                        name, kind, domain, schools, 'UTC', terms), code, message, 'create_organization: ' || why)
from (values
  ('Alder District', 'district', 'alder.example', '{One}', false, 'P0001',
   'Accept the data privacy terms to continue.', 'terms not accepted'),
  ('Alder District', 'personal', 'alder.example', '{One}', true, '22023',
   'Choose a district or a school.', 'only districts and schools'),
  ('Alder District', 'district', 'bigcity.example', '{One}', true, 'P0001',
   'The staff email domain must be the one of your own address (@alder.example).', 'someone else''s domain'),
  ('Alder District', 'district', 'alder.example', '{" ", ""}', true, 'P0001',
   'Add at least one school.', 'a district without schools'),
  ('Alder District', 'district', 'alder.example', '{"Ok school", "x"}', true, '22023',
   'A school name must be 2 to 120 characters.', 'a school name too short')
) t(name, kind, domain, schools, terms, code, message, why);

insert into made values ('district', public.create_organization(' Alder District ', 'district', 'ALDER.example',
  array['North School', '  ', ' South School '], 'America/New_York', true));
select results_eq(
  $$ select o.kind, o.name, o.email_domains, o.terms_accepted_at is not null, m.role
     from public.organizations o join public.memberships m on m.org_id = o.id
     where o.id = (select id from made where what = 'district') $$,
  $$ values ('district', 'Alder District', array['alder.example'], true, 'district_admin') $$,
  'create_organization: the district with its administrator, the caller''s domain and the terms');
select results_eq(
  $$ select name from public.schools where org_id = (select id from made where what = 'district') order by name $$,
  $$ values ('North School'), ('South School') $$, 'create_organization: the non-blank schools, trimmed');
insert into made values ('school', public.create_organization('Lincoln Elementary', 'school', '', '{}', null, true));
select results_eq(
  $$ select s.name, o.email_domains from public.schools s join public.organizations o on o.id = s.org_id
     where o.id = (select id from made where what = 'school') $$,
  $$ values ('Lincoln Elementary', array['alder.example']) $$,
  'create_organization: a single school is its own school; an empty domain means the caller''s');
reset role;

set local role anon;
select throws_ok($$ select public.create_workspace('Anon room', 'UTC') $$, '42501', null,
  'create_workspace: not for anonymous callers');
select throws_ok($$ select public.accept_invite('ABCD1234') $$, '42501', null,
  'accept_invite: not for anonymous callers');
reset role;

-- Inviting: the administrator invites staff (tied to an address) and families; the code is the
-- database's own.
select pg_temp.act_as('admin');
insert into public.invites (org_id, role, email, school_id)
select id, 'gen_ed_teacher', 'newhire@alder.example',
       (select s.id from public.schools s where s.org_id = made.id and s.name = 'North School')
from made where what = 'district';
insert into public.invites (org_id, role) select id, 'guardian' from made where what = 'district';
select results_eq(
  $$ select count(*)::int, count(*) filter (where code ~ '^[A-Z0-9]{8}$')::int, count(distinct code)::int,
            count(*) filter (where expires_at between now() + interval '13 days' and now() + interval '15 days')::int
     from public.invites $$,
  $$ values (2, 2, 2, 2) $$, 'invites: the administrator sees them, with distinct 8-character codes for 14 days');
select throws_ok($$ insert into public.invites (org_id, role) select id, 'para' from made where what = 'district' $$,
  '23514', null, 'invites: a staff invite must be tied to an address');
select throws_ok($$ insert into public.invites (org_id, role, code) select id, 'guardian', 'AAAAAAAA' from made where what = 'district' $$,
  '42501', null, 'invites: a caller cannot choose the code');
select throws_ok($$ insert into public.invites (org_id, role, school_id)
                    select id, 'guardian', (select id from public.schools s where s.name = 'Lincoln Elementary')
                    from made where what = 'district' $$,
  '23503', 'That school is not part of this workspace.', 'invites: only a school of the same workspace');
reset role;

-- Every one of the 36 characters turns up in a few thousand codes, and nothing else does.
select results_eq(
  $$ select count(distinct c)::int, bool_and(c ~ '[A-Z0-9]')
     from (select public.new_join_code() as code from generate_series(1, 2000)) g,
          regexp_split_to_table(g.code, '') c $$,
  $$ values (36, true) $$, 'join codes draw on all of A-Z and 0-9');

create temporary table codes (what text primary key, code text);
grant select on codes to authenticated;
insert into codes
  select case when role = 'guardian' then 'family' else 'staff' end, code from public.invites;

-- Who else may invite: not a teacher of another workspace, and not a teacher of the same one.
select pg_temp.act_as('teacher');
select throws_ok($$ insert into public.invites (org_id, role) select id, 'guardian' from made where what = 'district' $$,
  '42501', null, 'invites: an outsider cannot invite into a workspace');
select is_empty($$ select 1 from public.invites $$, 'invites: an outsider sees none');
select lives_ok($$ insert into public.invites (org_id, role) select id, 'guardian' from made where what = 'classroom' $$,
  'invites: a classroom teacher invites families');
select throws_ok($$ insert into public.invites (org_id, role, email) select id, 'para', 'x@y.example' from made where what = 'classroom' $$,
  '42501', null, 'invites: a classroom teacher cannot invite staff');
reset role;

-- Redeeming codes.
select pg_temp.act_as('intruder');
select is(public.accept_invite((select code from codes where what = 'staff')), null,
  'accept_invite: a staff code is refused to another address');
reset role;
select pg_temp.act_as('newhire');
select is(public.accept_invite(lower(substr(code, 1, 4)) || '-' || substr(code, 5)),
          (select id from made where what = 'district'),
          'accept_invite: the staff member''s own code, typed in lower case with a hyphen')
from codes where what = 'staff';
select results_eq($$ select role, (select name from public.schools s where s.id = m.school_id)
                     from public.memberships m where user_id = auth.uid() $$,
  $$ values ('gen_ed_teacher', 'North School') $$, 'accept_invite: the membership has the invite''s role and school');
select is(public.accept_invite((select code from codes where what = 'staff')), null,
  'accept_invite: a used code answers nothing');
reset role;

-- Someone already in the workspace keeps their membership and does not use up a code; a
-- suspended member cannot let themselves back in.
insert into public.invites (org_id, role) select id, 'guardian' from made where what = 'district' returning code \gset again_
select pg_temp.act_as('newhire');
select is(public.accept_invite(:'again_code'), (select id from made where what = 'district'),
  'accept_invite: a member''s own workspace answers its id');
reset role;
select results_eq($$ select m.role, i.accepted_at is null from public.memberships m, public.invites i
                     where m.user_id = pg_temp.uid('newhire') and i.code = $$ || quote_literal(:'again_code'),
  $$ values ('gen_ed_teacher', true) $$, 'accept_invite: the member keeps their role and the code stays unused');
update public.memberships set status = 'suspended' where user_id = pg_temp.uid('newhire');
select pg_temp.act_as('newhire');
select throws_ok(format('select public.accept_invite(%L)', :'again_code'), '42501',
  'Your access to this workspace was turned off. Ask its administrator.', 'accept_invite: a suspended member stays out');
reset role;
update public.memberships set status = 'active' where user_id = pg_temp.uid('newhire');

select pg_temp.act_as('parent');
select is(public.accept_invite((select code from codes where what = 'family')),
          (select id from made where what = 'district'), 'accept_invite: a family code for a parent');
reset role;

-- A staff invite whose address is outside the workspace's domains is refused even to that address.
insert into public.invites (org_id, role, email)
  select id, 'para', 'guesser@home.example' from made where what = 'district' returning code \gset outside_
insert into public.invites (org_id, role, expires_at)
  select id, 'guardian', now() - interval '1 minute' from made where what = 'district' returning code \gset expired_
insert into public.invites (org_id, role, revoked_at)
  select id, 'guardian', now() from made where what = 'district' returning code \gset revoked_
select pg_temp.act_as('guesser');
select is(public.accept_invite(:'outside_code'), null, 'accept_invite: a staff address outside the allowed domains');
select is(public.accept_invite(:'expired_code'), null, 'accept_invite: an expired code');
select is(public.accept_invite(:'revoked_code'), null, 'accept_invite: a revoked code');
select is(public.accept_invite('ZZZZ9999'), null, 'accept_invite: an unknown code');
select is_empty($$ select 1 from public.memberships $$, 'accept_invite: none of those joined anything');

-- Rate limit: ten failures in ten minutes, then even a good code waits.
select public.accept_invite('NOPE000' || n) from generate_series(1, 6) n;
select throws_ok($$ select public.accept_invite('ZZZZ9998') $$, 'P0001',
  'Too many codes tried. Wait a few minutes, then try again.', 'accept_invite: the eleventh try is refused');
reset role;
select is((select count(*)::int from public.join_code_attempts
           where user_id = pg_temp.uid('guesser')), 10, 'accept_invite: each failure is counted once');
update public.join_code_attempts set attempted_at = now() - interval '11 minutes';
insert into public.invites (org_id, role) select id, 'guardian' from made where what = 'district' returning code \gset fresh_
select pg_temp.act_as('guesser');
select is(public.accept_invite(:'fresh_code'), (select id from made where what = 'district'),
  'accept_invite: failures older than ten minutes no longer count');
reset role;

-- Revoking: the administrator may, others may not.
select pg_temp.act_as('newhire');
select results_eq($$ with u as (update public.invites set revoked_at = now() returning 1) select count(*)::int from u $$,
  $$ values (0) $$, 'invites: a teacher cannot revoke');
reset role;
select pg_temp.act_as('admin');
select results_eq($$ with u as (update public.invites set revoked_at = now() where accepted_at is null returning 1)
                     select count(*)::int from u $$,
  $$ values (4) $$, 'invites: the administrator revokes the open ones');
select throws_ok($$ update public.invites set email = 'other@alder.example' $$, '42501', null,
  'invites: nothing but the revocation can be changed');
reset role;

-- Moving the classroom. The teacher first joins the district as staff.
insert into public.memberships (org_id, user_id, role)
  select id, pg_temp.uid('parent'), 'guardian' from made where what = 'classroom';
insert into public.memberships (org_id, user_id, role)
  select id, pg_temp.uid('intruder'), 'para' from made where what = 'classroom';
insert into public.schools (org_id, name) select id, 'Tara''s Annex' from made where what = 'classroom';
insert into public.memberships (org_id, user_id, role)
  select id, pg_temp.uid('teacher'), 'case_manager' from made where what = 'district';

insert into made select 'lincoln school', id from public.schools where name = 'Lincoln Elementary';

select pg_temp.act_as('admin');
select throws_ok($$ select public.move_personal_workspace((select id from made where what = 'classroom'),
                                                          (select id from made where what = 'district'), null) $$,
  '42501', 'Only the teacher who owns a classroom can move it.', 'move: only by the classroom''s owner');
reset role;
select pg_temp.act_as('teacher');
select throws_ok(format('select public.move_personal_workspace(%L, %L, %L)', f, t, s), code, message, 'move: ' || why)
from (values
  ((select id from made where what = 'classroom'), (select id from made where what = 'school'), null::uuid, '42501',
   'You can move your classroom only into a school or district you work in.', 'not into a workspace one is not staff of'),
  ((select id from made where what = 'classroom'), (select id from made where what = 'classroom'), null, '42501',
   'You can move your classroom only into a school or district you work in.', 'not into itself'),
  ((select id from made where what = 'classroom'), (select id from made where what = 'district'),
   (select id from made where what = 'lincoln school'), 'P0001',
   'That school is not part of the workspace.', 'not into another workspace''s school')
) t(f, t, s, code, message, why);
select lives_ok($$ select public.move_personal_workspace((select id from made where what = 'classroom'),
                                                         (select id from made where what = 'district'),
                                                         (select id from public.schools where name = 'South School')) $$,
  'move: the owner moves the classroom into the district');
reset role;
select is_empty(format('select 1 from public.organizations where id = %L', (select id from made where what = 'classroom')),
  'move: the empty classroom is gone');
select results_eq(
  format($$ select p.who, m.role, (select name from public.schools s where s.id = m.school_id)
            from public.memberships m join people p on p.id = m.user_id where m.org_id = %L order by 1 $$,
         (select id from made where what = 'district')),
  $$ values ('admin', 'district_admin', null::text), ('guesser', 'guardian', null), ('intruder', 'para', 'South School'),
            ('newhire', 'gen_ed_teacher', 'North School'), ('parent', 'guardian', null), ('teacher', 'case_manager', null) $$,
  'move: classroom staff move into the chosen school; people already there keep their membership');
select results_eq(
  format($$ select name from public.schools where org_id = %L order by 1 $$, (select id from made where what = 'district')),
  $$ values ('North School'), ('South School'), ('Tara''s Annex') $$, 'move: the classroom''s schools come along');

select * from finish();
rollback;
