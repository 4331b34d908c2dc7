-- The activity log: what the database records by itself, who reads it, and that nobody can
-- change it. Also the two-step rule for the new workspace tables.
begin;
\ir fixtures/people.sql
select plan(18);

insert into auth.users (email) values
  ('boss@oak.example'), ('coord@oak.example'), ('teacher@oak.example'), ('parent@home.example'),
  ('other@pine.example');
insert into people select split_part(email, '@', 1), id from auth.users where email like '%.example';

select pg_temp.act_as('boss');
insert into made values ('oak', public.create_organization('Oak District', 'district', 'oak.example', '{Oak Middle}', 'UTC', true));
insert into public.invites (org_id, role) select id, 'guardian' from made returning code \gset family_
reset role;
select pg_temp.act_as('other');
insert into made values ('pine', public.create_workspace('Pine Room', 'UTC'));
select pg_temp.as_system();
insert into public.memberships (org_id, user_id, role)
  select id, pg_temp.uid('coord'), 'sped_coordinator' from made where what = 'oak'
  union all select id, pg_temp.uid('teacher'), 'case_manager' from made where what = 'oak';
select pg_temp.act_as('parent');
select isnt(public.accept_invite(:'family_code'), null, 'the family code is accepted');
select pg_temp.as_system();
update public.memberships set status = 'suspended' where user_id = pg_temp.uid('teacher');
update public.organizations set require_staff_mfa = true where id = (select id from made where what = 'oak');

-- What was recorded, in order, for the district.
select results_eq(
  $$ select p.who, l.action, l.entity_type, l.metadata -> 'changed'
     from public.audit_log l left join people p on p.id = l.actor_id
     where l.org_id = (select id from made where what = 'oak') order by l.created_at $$,
  $$ values
       ('boss', 'create', 'organizations', null::jsonb),
       ('boss', 'create', 'schools', null),
       ('boss', 'insert', 'memberships', null),
       ('boss', 'create', 'invites', null),
       (null, 'insert', 'memberships', null),
       (null, 'insert', 'memberships', null),
       ('parent', 'insert', 'memberships', null),
       ('parent', 'accept', 'invites', '["accepted_at", "accepted_by"]'),
       (null, 'update', 'memberships', '["status"]'),
       (null, 'update', 'organizations', '["require_staff_mfa"]') $$,
  'the log records creation, joining, accepting and changes, with the acting user');

-- Readers: administrators and coordinators of the workspace, after the second step where the
-- workspace requires it; nobody else.
select pg_temp.act_as('boss', 'aal2');
select results_eq('select count(*)::int from public.audit_log', 'values (10)',
  'the district administrator at aal2 reads the whole district log and no other');
reset role;
select pg_temp.act_as('coord', 'aal2');
select results_eq('select count(*)::int from public.audit_log', 'values (10)', 'a coordinator at aal2 reads it too');
reset role;
select pg_temp.act_as('coord', 'aal1');
select is_empty('select 1 from public.audit_log', 'a coordinator at one step in a two-step workspace reads nothing');
reset role;
select pg_temp.act_as('parent', 'aal2');
select is_empty('select 1 from public.audit_log', 'a family member reads no log');
reset role;
select pg_temp.act_as('teacher', 'aal2');
select is_empty('select 1 from public.audit_log', 'a suspended coordinator-to-be reads no log');
reset role;
select pg_temp.act_as('other', 'aal2');
select is_empty('select 1 from public.audit_log', 'a classroom teacher does not read even their own classroom''s log');
reset role;

-- Append-only, for every role: the API roles have no write rights, and even the owner is refused.
select pg_temp.act_as('boss', 'aal2');
select throws_ok($$ insert into public.audit_log (org_id, action, entity_type) select id, 'x', 'y' from made where what = 'oak' $$,
  '42501', null, 'an administrator cannot write an entry');
select throws_ok('update public.audit_log set action = ''x''', '42501', null, 'an administrator cannot change entries');
select throws_ok('delete from public.audit_log', '42501', null, 'an administrator cannot delete entries');
reset role;
set local role service_role;
select throws_ok('delete from public.audit_log', '42501', null, 'the service role cannot delete entries');
reset role;
select throws_ok('update public.audit_log set action = ''x''', '42501',
  'The activity log cannot be changed or deleted.', 'the owner cannot change entries');
select throws_ok('truncate public.audit_log', '42501',
  'The activity log cannot be changed or deleted.', 'the owner cannot empty the log');

-- The two-step rule for invitations: hidden from an administrator at one step.
select pg_temp.act_as('boss', 'aal1');
select is_empty('select 1 from public.invites', 'two-step workspace: an administrator at aal1 sees no invites');
select throws_ok($$ insert into public.invites (org_id, role) select id, 'guardian' from made where what = 'oak' $$,
  '42501', null, 'two-step workspace: an administrator at aal1 cannot invite');
reset role;
select pg_temp.act_as('boss', 'aal2');
select isnt_empty('select 1 from public.invites', 'two-step workspace: at aal2 the administrator sees them');
reset role;

-- Moving a classroom in is recorded in the target workspace's log, not readable from the old one.
insert into public.memberships (org_id, user_id, role)
  select id, pg_temp.uid('other'), 'case_manager' from made where what = 'oak';
select pg_temp.act_as('other', 'aal2');
select public.move_personal_workspace((select id from made where what = 'pine'), (select id from made where what = 'oak'), null);
reset role;
select results_eq(
  format($$ select action, entity_type, metadata ->> 'name' from public.audit_log where org_id = %L and action = 'move_in' $$,
         (select id from made where what = 'oak')),
  $$ values ('move_in', 'organizations', 'Pine Room') $$, 'a classroom move is recorded as move_in');

select * from finish();
rollback;
