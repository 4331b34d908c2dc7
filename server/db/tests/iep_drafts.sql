-- IEP drafts: who creates, reads and changes drafts and sections, the limits, the links to
-- students, expiry (hidden at once, purged by the job), retention changes, the classroom move,
-- the activity log and the assistant's view of a draft.
begin;
\ir fixtures/people.sql
\ir fixtures/roster.sql
select * from no_plan();

update public.students set grade = '3', preferred_name = 'Mae' where id = pg_temp.made('maya');

-- Fixture drafts: cm's draft on Maya (two sections), cm's placeholder draft, provider's draft on Maya.
select pg_temp.act_as('cm');
with r as (
  insert into public.iep_workspaces (org_id, owner_id, kind, title, student_id, grade)
  values (pg_temp.made('oak'), pg_temp.uid('cm'), 'iep', 'Annual IEP 2026-2027', pg_temp.made('maya'), 'K')
  returning id)
insert into made select 'cm_maya', id from r;
with r as (
  insert into public.iep_sections (workspace_id, section_type, position, content)
  values (pg_temp.made('cm_maya'), 'annual_goal', 0, 'By May 2027 Maya will read.') returning id)
insert into made select 'cm_goal', id from r;
insert into public.iep_sections (workspace_id, section_type, position) values (pg_temp.made('cm_maya'), 'plaafp', 1);
with r as (
  insert into public.iep_workspaces (org_id, owner_id, kind, title, pseudonym)
  values (pg_temp.made('oak'), pg_temp.uid('cm'), 'progress_report', 'Progress report 2026-2027', 'Student A')
  returning id)
insert into made select 'cm_placeholder', id from r;
select pg_temp.act_as('provider');
with r as (
  insert into public.iep_workspaces (org_id, owner_id, kind, title, student_id)
  values (pg_temp.made('oak'), pg_temp.uid('provider'), 'iep', 'Speech', pg_temp.made('maya')) returning id)
insert into made select 'provider_maya', id from r;
select pg_temp.as_system();

select is((select grade || '|' || (expires_at = now() + interval '90 days')::text
           from public.iep_workspaces where id = pg_temp.made('cm_maya')),
          '3|true', 'a linked draft stores the student''s grade, not the one sent, and expires after the retention');
select is((select coalesce(grade, '-') || '|' || pseudonym || '|' || coalesce(student_id::text, '-')
           from public.iep_workspaces where id = pg_temp.made('cm_placeholder')),
          '-|Student A|-', 'a placeholder draft stores the pseudonym and no student');

-- Creating a draft: staff who may draft, linking only a student of the workspace they see.
create function pg_temp.new_draft(owner text, student text default null, org text default 'oak', pseudonym text default null)
returns text language sql as $$
  select format('insert into public.iep_workspaces (org_id, owner_id, kind, title, student_id, pseudonym) values (%L, %L, %L, %L, %L, %L)',
                pg_temp.made(org), pg_temp.uid(owner), 'iep', 'Draft', pg_temp.made(student), pseudonym)
$$;
select is(pg_temp.attempt(who, statement), expected, 'create: ' || why)
from (values
  ('coord', pg_temp.new_draft('coord', 'zoe'), 'ok 1', 'a coordinator links any student of the workspace'),
  ('cm', pg_temp.new_draft('cm', null, 'oak', 'Student B'), 'ok 1', 'a case manager uses a placeholder'),
  ('provider', pg_temp.new_draft('provider', 'maya'), 'ok 1', 'a provider links a student of their team'),
  ('provider', pg_temp.new_draft('provider', 'leo'), '42501 new row violates row-level security policy for table "iep_workspaces"',
   'a provider cannot link a student they do not see'),
  ('cm', pg_temp.new_draft('cm', 'pia'), '42501 new row violates row-level security policy for table "iep_workspaces"',
   'nobody links a student of another workspace'),
  ('cm', pg_temp.new_draft('coord'), '42501 new row violates row-level security policy for table "iep_workspaces"',
   'nobody creates a draft for someone else'),
  ('teacher', pg_temp.new_draft('teacher'), '42501 new row violates row-level security policy for table "iep_workspaces"',
   'a general-education teacher may not draft'),
  ('para', pg_temp.new_draft('para'), '42501 new row violates row-level security policy for table "iep_workspaces"', 'a para may not draft'),
  ('boss', pg_temp.new_draft('boss'), '42501 new row violates row-level security policy for table "iep_workspaces"',
   'an administrator may not draft'),
  ('parent', pg_temp.new_draft('parent'), '42501 new row violates row-level security policy for table "iep_workspaces"',
   'a family may not draft'),
  ('outsider', pg_temp.new_draft('outsider'), '42501 new row violates row-level security policy for table "iep_workspaces"',
   'an outsider may not draft in another workspace'),
  ('cm', pg_temp.new_draft('cm', 'maya', 'oak', 'Student A'), '23514 new row for relation "iep_workspaces" violates check constraint "iep_workspaces_pseudonym_or_student"',
   'a linked draft has no pseudonym')
) t(who, statement, expected, why);

select is(pg_temp.attempt('cm', format($$insert into public.iep_workspaces (org_id, owner_id, kind, title) values (%L, %L, 'iep', %L)$$,
                                       pg_temp.made('oak'), pg_temp.uid('cm'), title)),
          expected, 'title: ' || why)
from (values
  (repeat('t', 120), 'ok 1', '120 characters are allowed'),
  (repeat('t', 121), '23514 new row for relation "iep_workspaces" violates check constraint "iep_workspaces_title_check"', 'no more than 120'),
  (' padded ', '23514 new row for relation "iep_workspaces" violates check constraint "iep_workspaces_title_check"', 'trimmed'),
  ('', '23514 new row for relation "iep_workspaces" violates check constraint "iep_workspaces_title_check"', 'not empty')
) t(title, expected, why);

select is(pg_temp.attempt('cm', format('update public.iep_workspaces set title = %L where id = %L', 'x', pg_temp.made('cm_maya'))),
          '42501 permission denied for table iep_workspaces', 'drafts are never updated directly');

-- Reading: the owner alone, never a teammate, a coordinator, an administrator or a family.
select is(pg_temp.seen(who, 'select title from public.iep_workspaces'), expected, 'drafts: ' || who || ' ' || why)
from (values
  ('cm', 'Annual IEP 2026-2027,Progress report 2026-2027', 'sees their own two drafts'),
  ('provider', 'Speech', 'sees only their own draft on the same student'),
  ('coord', '', 'a coordinator sees no one else''s draft'),
  ('teacher', '', 'a teammate on the student sees nothing'),
  ('boss', '', 'an administrator sees nothing'),
  ('parent', '', 'the student''s family sees nothing'),
  ('outsider', '', 'another workspace sees nothing')
) t(who, expected, why);
select is(pg_temp.seen(who, 'select section_type from public.iep_sections'), expected, 'sections: ' || who || ' ' || why)
from (values
  ('cm', 'annual_goal,plaafp', 'reads the sections of their drafts'),
  ('provider', '', 'reads none of another''s'),
  ('coord', '', 'reads none of another''s'),
  ('parent', '', 'reads none')
) t(who, expected, why);
select is(pg_temp.seen('cm', 'select (students).first_name from (select students from public.iep_workspaces w join public.students on students.id = w.student_id) q'),
          'Maya', 'the draft reads its linked student''s name through the student''s own rules');

-- Writing sections: the owner only, only the three fields, never into another's draft.
select is(pg_temp.attempt(who, statement), expected, 'sections: ' || why)
from (values
  ('cm', format($$update public.iep_sections set content = 'x', notes = 'y', ai_generated = true where id = %L$$, pg_temp.made('cm_goal')),
   'ok 1', 'the owner saves content, notes and the assisted flag'),
  ('coord', format($$update public.iep_sections set content = 'x' where id = %L$$, pg_temp.made('cm_goal')), 'ok 0',
   'a coordinator changes nothing'),
  ('provider', format($$delete from public.iep_sections where id = %L$$, pg_temp.made('cm_goal')), 'ok 0',
   'another drafter deletes nothing'),
  ('cm', format($$update public.iep_sections set workspace_id = %L where id = %L$$, pg_temp.made('cm_placeholder'), pg_temp.made('cm_goal')),
   '42501 permission denied for table iep_sections', 'a section never moves to another draft'),
  ('cm', format($$update public.iep_sections set position = 7 where id = %L$$, pg_temp.made('cm_goal')),
   '42501 permission denied for table iep_sections', 'positions are not updated'),
  ('cm', format($$update public.iep_sections set content = repeat('x', 20001) where id = %L$$, pg_temp.made('cm_goal')),
   '23514 new row for relation "iep_sections" violates check constraint "iep_sections_content_check"', 'content is capped'),
  ('cm', format($$insert into public.iep_sections (workspace_id, section_type, position) values (%L, 'summary', 0)$$, pg_temp.made('cm_maya')),
   '23514 new row for relation "iep_sections" violates check constraint "iep_sections_section_type_check"', 'section types are the nine'),
  ('provider', format($$insert into public.iep_sections (workspace_id, section_type, position) values (%L, 'services', 2)$$, pg_temp.made('cm_maya')),
   '42501 new row violates row-level security policy for table "iep_sections"', 'nobody adds to another''s draft'),
  ('cm', format($$delete from public.iep_workspaces where id = %L$$, pg_temp.made('provider_maya')), 'ok 0',
   'nobody deletes another''s draft')
) t(who, statement, expected, why);

-- A taken position goes after the last section (two adds after a delete never collide).
select pg_temp.act_as('cm');
insert into public.iep_sections (workspace_id, section_type, position) values (pg_temp.made('cm_maya'), 'services', 1);
select pg_temp.as_system();
select is((select string_agg(section_type || ':' || position, ',' order by position) from public.iep_sections
           where workspace_id = pg_temp.made('cm_maya')),
          'annual_goal:0,plaafp:1,services:2', 'a section added at a taken position goes after the last one');

-- An edit moves the expiry forward; reading moves nothing.
update public.iep_workspaces set expires_at = now() + interval '1 day', updated_at = now() - interval '89 days'
where id = pg_temp.made('cm_maya');
select pg_temp.seen('cm', 'select title from public.iep_workspaces');
select is((select expires_at from public.iep_workspaces where id = pg_temp.made('cm_maya')), now() + interval '1 day',
          'reading a draft moves nothing');
select pg_temp.act_as('cm');
update public.iep_sections set notes = 'probes 38, 41, 44' where id = pg_temp.made('cm_goal');
select pg_temp.as_system();
select is((select (updated_at = now())::text || '|' || (expires_at = now() + interval '90 days')::text
           from public.iep_workspaces where id = pg_temp.made('cm_maya')),
          'true|true', 'a section edit moves updated_at and the expiry');

-- A changed retention recomputes the workspace's drafts from their last edit.
update public.iep_workspaces set updated_at = now() - interval '10 days' where id = pg_temp.made('cm_placeholder');
update public.organizations set draft_retention_days = 30 where id = pg_temp.made('oak');
select is((select expires_at from public.iep_workspaces where id = pg_temp.made('cm_placeholder')),
          now() + interval '20 days', 'a changed retention counts from the last edit');

-- Two-step: a workspace that requires it hides drafts from a session at one step.
update public.organizations set require_staff_mfa = true where id = pg_temp.made('oak');
select is(pg_temp.seen('cm', 'select title from public.iep_workspaces', aal), expected, 'two-step: ' || why)
from (values ('aal1', '', 'nothing at one step'),
             ('aal2', 'Annual IEP 2026-2027,Progress report 2026-2027', 'the drafts at two steps')) t(aal, expected, why);
update public.organizations set require_staff_mfa = false where id = pg_temp.made('oak');

-- Suspended: the owner reaches nothing while suspended.
update public.memberships set status = 'suspended' where user_id = pg_temp.uid('provider');
select is(pg_temp.seen('provider', 'select title from public.iep_workspaces'), '', 'a suspended owner sees no draft');
update public.memberships set status = 'active' where user_id = pg_temp.uid('provider');

-- The assistant's view: the owner's live draft with every name to remove, else nothing.
select is(pg_temp.seen(who, format('select app_private.assist_context(%L) is not null', pg_temp.made('cm_maya'))), expected,
          'assist_context: ' || why)
from (values ('cm', 'true', 'the owner gets the draft'), ('coord', 'false', 'a coordinator gets nothing'),
             ('provider', 'false', 'another drafter gets nothing')) t(who, expected, why);
select ok(pg_temp.seen('cm', format($$select app_private.assist_context(%L)->'names' @> '["Maya", "Ruiz", "Mae", "Leo", "Zoe", "Pia"]'::jsonb = false
                                      and app_private.assist_context(%L)->'names' @> '["Maya", "Ruiz", "Mae", "Leo", "Zoe", "Parent", "Coord", "Boss"]'::jsonb$$,
                                      pg_temp.made('cm_maya'), pg_temp.made('cm_maya'))) = 'true',
          'assist_context: names every student, family and staff member of the workspace, none of another');
select is(pg_temp.seen('cm', format($$select app_private.assist_context(%L)->>'grades'$$, pg_temp.made('cm_maya'))), '["3", "3"]',
          'assist_context: names the grade text');
select is(pg_temp.attempt('cm', format($$select app_private.record_assist_call(%L, %L, 'plaafp', 'draft', 'ok', '{}')$$,
                                      pg_temp.made('cm_maya'), pg_temp.uid('cm'))),
          '42501 permission denied for function record_assist_call', 'nobody but the service writes an assistant entry');

-- Expiry: hidden at once, then purged with its sections by the job, logged without an actor.
update public.iep_workspaces set expires_at = now() - interval '1 second' where id = pg_temp.made('cm_maya');
select is(pg_temp.seen('cm', 'select title from public.iep_workspaces'), 'Progress report 2026-2027', 'an expired draft is hidden at once');
select is(pg_temp.seen('cm', 'select section_type from public.iep_sections'), '', 'and its sections with it');
select is(pg_temp.attempt('cm', format($$update public.iep_sections set content = 'late' where id = %L$$, pg_temp.made('cm_goal'))),
          'ok 0', 'an expired draft takes no more edits');
select is(pg_temp.seen('cm', format('select app_private.assist_context(%L) is null', pg_temp.made('cm_maya'))), 'true',
          'the assistant does not reach an expired draft');
set local role service_role;
select is(app_private.purge_expired_iep_drafts(10), 1, 'the job removes the expired draft');
select is(app_private.purge_expired_iep_drafts(10), 0, 'and finds nothing more to do');
reset role;
select is((select count(*)::integer from public.iep_sections where workspace_id = pg_temp.made('cm_maya')), 0,
          'the sections went with it');
select is(pg_temp.attempt('cm', 'select app_private.purge_expired_iep_drafts(10)'),
          '42501 permission denied for function purge_expired_iep_drafts', 'users cannot run the job');
select is((select string_agg(action || ':' || coalesce(actor_id::text, 'none'), ',' order by created_at)
           from public.audit_log where entity_type = 'iep_workspaces' and metadata->>'id' = pg_temp.made('cm_maya')::text),
          'create:' || pg_temp.uid('cm') || ',expire:none', 'the log holds the creation and the expiry, no entry per edit');
select is((select count(*)::integer from public.audit_log where entity_type = 'iep_workspaces'
           and (metadata::text ilike '%Annual IEP%' or metadata::text ilike '%Maya%' or metadata::text ilike '%Student A%')), 0,
          'the log names no title, student or pseudonym');

-- The classroom move takes its drafts along.
select pg_temp.act_as('outsider');
with r as (
  insert into public.iep_workspaces (org_id, owner_id, kind, title, student_id)
  values (pg_temp.made('pine'), pg_temp.uid('outsider'), 'iep', 'Pia IEP', pg_temp.made('pia')) returning id)
insert into made select 'pine_draft', id from r;
select pg_temp.as_system();
insert into public.memberships (org_id, user_id, role) values (pg_temp.made('oak'), pg_temp.uid('outsider'), 'case_manager');
select pg_temp.act_as('outsider');
select public.move_personal_workspace(pg_temp.made('pine'), pg_temp.made('oak'));
select pg_temp.as_system();
select is((select org_id from public.iep_workspaces where id = pg_temp.made('pine_draft')), pg_temp.made('oak'),
          'a draft moves with the classroom');
select is(pg_temp.seen('outsider', 'select title from public.iep_workspaces'), 'Pia IEP', 'and its owner still reads it');

-- The goal bank: read by any signed-in user, written by none.
select is(pg_temp.attempt(who, statement), expected, 'goal bank: ' || why)
from (values
  ('parent', 'select count(*) from public.goal_bank', 'ok 1', 'anyone signed in reads it'),
  ('coord', $$insert into public.goal_bank (goal_area, text) values ('reading', 'x')$$, '42501 permission denied for table goal_bank',
   'no one adds to it'),
  ('coord', 'delete from public.goal_bank', '42501 permission denied for table goal_bank', 'no one removes from it')
) t(who, statement, expected, why);

-- A user's delete is logged with its actor.
select pg_temp.act_as('provider');
delete from public.iep_workspaces where id = pg_temp.made('provider_maya');
select pg_temp.as_system();
select is((select action || ':' || (actor_id = pg_temp.uid('provider'))::text from public.audit_log
           where metadata->>'id' = pg_temp.made('provider_maya')::text and action <> 'create'),
          'delete:true', 'a deleted draft is logged with who deleted it');

select * from finish();
rollback;
