-- The extension points read from the catalogue: every table of the exposed schema has row-level
-- security, every table that carries a workspace moves with a classroom (or keeps its rows as
-- its declared rule says), and every declaration names things that exist and are fit for use.
-- A table a later migration adds is checked here without anyone listing it.
begin;
\ir fixtures/people.sql
\ir fixtures/roster.sql
select plan(13);

-- The tables the checks below walk: those of `public` that carry a workspace.
create temporary view workspace_tables as
select c.oid::regclass as name, r.rule
from pg_class c
join pg_namespace n on n.oid = c.relnamespace and n.nspname = 'public'
join pg_attribute a on a.attrelid = c.oid and a.attname = 'org_id' and not a.attisdropped
left join app_private.workspace_move_rules r on r.table_name = c.oid
where c.relkind in ('r', 'p') and not c.relispartition;

select is(
  (select string_agg(c.oid::regclass::text, ', ' order by c.relname)
   from pg_class c join pg_namespace n on n.oid = c.relnamespace
   where n.nspname = 'public' and c.relkind in ('r', 'p') and not c.relrowsecurity),
  null, 'catalogue: every table of the exposed schema has row-level security (listed: the ones without)');

select is(
  (select string_agg(format('%s (%s)', r.table_name, problem), '; ')
   from app_private.workspace_move_rules r
   cross join lateral (select case
     when r.table_name not in (select name from workspace_tables) then 'not a public table with org_id'
     when r.rule = 'hook' and not exists (
       select 1 from pg_proc p where p.oid = r.hook
         and oidvectortypes(p.proargtypes) = 'uuid, uuid, uuid')
       then 'its hook is not a function of (uuid, uuid, uuid)'
     end) x(problem)
   where problem is not null),
  null, 'catalogue: every move rule names a workspace table, and every hook a function the mover can call');

select results_eq(
  $$ select table_name::text, rule, hook::text from app_private.workspace_move_rules
     where table_name in ('public.audit_log'::regclass, 'public.memberships'::regclass) order by 1 $$,
  $$ values ('audit_log', 'stay', null::text),
            ('memberships', 'hook', 'app_private.move_memberships_and_tell_families(uuid,uuid,uuid)') $$,
  'catalogue: the activity log stays and memberships keep their rule (telling the families first)');

select is(
  (select string_agg(format('%s (%s)', j.name, problem), '; ')
   from app_private.scheduled_jobs j
   left join pg_proc p on p.oid = j.procedure
   cross join lateral (select case
     when p.oid is null then 'no such function'
     when p.pronamespace <> 'app_private'::regnamespace or p.proname <> j.name
          or oidvectortypes(p.proargtypes) <> 'integer' or p.prorettype <> 'integer'::regtype
       then 'not app_private.' || j.name || '(integer) returning integer'
     when has_function_privilege('anon', p.oid, 'execute') or has_function_privilege('authenticated', p.oid, 'execute')
       then 'callable by an API role'
     when not has_function_privilege('service_role', p.oid, 'execute') then 'not callable by the service role'
     end) x(problem)
   where problem is not null),
  null, 'catalogue: every scheduled job is app_private.<name>(integer) returning integer, for the service role only');

select is(
  (select string_agg(format('%s (%s)', k.body_key, problem), '; ')
   from app_private.content_kinds k
   left join pg_proc src on src.oid = k.source
   left join pg_proc sto on sto.oid = k.store
   cross join lateral (select case
     when src.oid is null or oidvectortypes(src.proargtypes) <> 'uuid' or src.prorettype <> 'jsonb'::regtype
       then 'its source is not a function of (uuid) returning jsonb'
     when src.prosecdef then 'its source must run as the caller'
     when not has_function_privilege('authenticated', src.oid, 'execute') then 'its source is not callable by members'
     when sto.oid is null or oidvectortypes(sto.proargtypes) <> 'uuid, jsonb'
          or sto.prorettype <> 'jsonb'::regtype
       then 'its store is not a function of (uuid, jsonb) returning jsonb'
     when has_function_privilege('anon', sto.oid, 'execute') or has_function_privilege('authenticated', sto.oid, 'execute')
       then 'its store is callable by an API role'
     end) x(problem)
   where problem is not null),
  null, 'catalogue: every content kind has a reader that runs as the caller and a store for the service role only');

select is(
  (select string_agg(format('%s: %s', r.role, c.oid::regclass), ', ')
   from pg_class c cross join (values ('anon'), ('authenticated'), ('service_role')) r(role)
   where c.relnamespace = 'app_private'::regnamespace and c.relkind in ('r', 'v', 'p')
     and has_table_privilege(r.role, c.oid, 'select')
     -- The server's own functions act as the service role: on-content looks kinds up, and a
     -- feature may keep private rows that only its server side reads.
     and not (r.role = 'service_role'
              and c.oid not in ('app_private.scheduled_jobs'::regclass, 'app_private.workspace_move_rules'::regclass))),
  null, 'catalogue: members never read the private schema, and no API role reads the job and move declarations');

-- Stored objects: every bucket says whom its objects belong to, and each declaration is one the
-- deletions can act on. An object that follows a row goes when the row goes, so that row must be
-- deleted with its workspace (a chain of cascading foreign keys up to the workspace) and must
-- move with a classroom rather than stay behind or be the old workspace itself.
select is(
  (select string_agg(b.id, ', ' order by b.id) from storage.buckets b
   where not exists (select 1 from app_private.bucket_owners o where o.bucket_id = b.id)),
  null, 'catalogue: every bucket declares whom its objects belong to (listed: the ones that do not)');

select is(
  (select string_agg(format('%s (%s)', o.bucket_id, problem), '; ' order by o.bucket_id)
   from app_private.bucket_owners o
   cross join lateral (select case
     when o.follows = 'account' and not exists (
       select 1 from app_private.personal_data_sections s where s.name = o.personal_data_section and s.delete_fn is not null)
       then 'its personal-data section has no deletion step'
     when o.follows = 'account' then null
     when o.owner_table = 'public.organizations'::regclass
       then 'a moved classroom''s old workspace is deleted: follow a row that moves with it'
     when exists (select 1 from app_private.workspace_move_rules r where r.table_name = o.owner_table and r.rule = 'stay')
       then 'its owner table stays behind when a classroom moves'
     when not exists (select 1 from pg_attribute a where a.attrelid = o.owner_table and a.attname = 'id'
                        and a.atttypid = 'uuid'::regtype and not a.attisdropped)
       then 'its owner table has no uuid id'
     when not exists (
       with recursive up(tbl) as (
         select o.owner_table::oid
         union
         select c.confrelid from pg_constraint c join up on c.conrelid = up.tbl
         where c.contype = 'f' and c.confdeltype = 'c')
       select 1 from up where up.tbl = 'public.organizations'::regclass)
       then 'its owner table''s rows are not deleted with their workspace'
     when not exists (
       select 1 from pg_trigger t where t.tgrelid = o.owner_table and not t.tgisinternal
         and t.tgfoid = 'app_private.delete_owned_stored_objects()'::regprocedure
         and t.tgtype & (1 | 8) = (1 | 8) and t.tgtype & (2 | 64) = 0)
       then 'its owner table has no trigger app_private.delete_owned_stored_objects() after delete for each row'
     end) x(problem)
   where problem is not null),
  null, 'catalogue: every bucket''s objects go with their owner, and an owner row goes with its workspace and moves with it');

-- Moving a classroom with rows: probe tables stand for the tables later features add, one with
-- no declaration, one that stays and one moved by its own hook.
create table public.probe_plain (org_id uuid not null, note text);
create table public.probe_stay (org_id uuid not null, note text);
create table public.probe_hooked (org_id uuid not null, note text);
alter table public.probe_plain enable row level security;
alter table public.probe_stay enable row level security;
alter table public.probe_hooked enable row level security;
create function public.probe_move(p_from uuid, p_to uuid, p_school uuid) returns void
language sql as $$
  update public.probe_hooked set org_id = p_to, note = 'hooked into ' || coalesce(p_school::text, 'no school')
  where org_id = p_from
$$;
insert into app_private.workspace_move_rules (table_name, rule, hook, why) values
  ('public.probe_stay', 'stay', null, 'test'),
  ('public.probe_hooked', 'hook', 'public.probe_move(uuid, uuid, uuid)', 'test');
insert into public.probe_plain values (pg_temp.made('pine'), 'plain'), (pg_temp.made('oak'), 'already there');
insert into public.probe_stay values (pg_temp.made('pine'), 'stays');
insert into public.probe_hooked values (pg_temp.made('pine'), 'waiting');
insert into public.memberships (org_id, user_id, role) values (pg_temp.made('oak'), pg_temp.uid('outsider'), 'case_manager');

create function pg_temp.rows_of(t regclass, org uuid) returns bigint
language plpgsql as $$
declare
    n bigint;
begin
    execute format('select count(*) from %s where org_id = $1', t) using org into n;
    return n;
end
$$;
create temporary table before_move as
select name, rule, pg_temp.rows_of(name, pg_temp.made('pine')) as at_old, pg_temp.rows_of(name, pg_temp.made('oak')) as at_new
from workspace_tables;

select isnt((select count(*) from before_move where at_old > 0 and rule is null), 0::bigint,
  'move: the classroom has rows in tables that move as a plain update');
select pg_temp.act_as('outsider');
select lives_ok(format('select public.move_personal_workspace(%L, %L)', pg_temp.made('pine'), pg_temp.made('oak')),
  'move: the owner moves the classroom');
select pg_temp.as_system();

-- Each undeclared table has all its rows under the new id (none lost, none left behind); each
-- table that stays still has its rows under the old one (the activity log gains the entries of
-- the move itself). Hooks keep their own rules.
select is(
  (select string_agg(format('%s (%s of %s under the old id, %s added under the new)', b.name,
                            pg_temp.rows_of(b.name, pg_temp.made('pine')), b.at_old,
                            pg_temp.rows_of(b.name, pg_temp.made('oak')) - b.at_new), '; ' order by b.name::text)
   from before_move b
   where case b.rule
     when 'stay' then pg_temp.rows_of(b.name, pg_temp.made('pine')) < b.at_old
     when 'hook' then false
     else pg_temp.rows_of(b.name, pg_temp.made('pine')) <> 0
          or pg_temp.rows_of(b.name, pg_temp.made('oak')) <> b.at_new + b.at_old
   end),
  null, 'move: every workspace table moved its rows or kept them as its rule says (listed: the ones that did not)');
select results_eq(
  $$ select 'plain:' || note from public.probe_plain where org_id = pg_temp.made('oak')
     union all select 'stay:' || note from public.probe_stay where org_id = pg_temp.made('pine')
     union all select 'hooked:' || note from public.probe_hooked where org_id = pg_temp.made('oak')
     order by 1 $$,
  $$ values ('hooked:hooked into no school'), ('plain:already there'), ('plain:plain'), ('stay:stays') $$,
  'move: a new table moves by itself, a table declared to stay stays, a hook is called with the move''s ids');
select is_empty(format('select 1 from public.organizations where id = %L', pg_temp.made('pine')),
  'move: the empty classroom is removed');

select * from finish();
rollback;
