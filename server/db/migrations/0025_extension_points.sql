-- Extension points that every feature adds to by declaring its part, never by restating a shared
-- function: how a table moves with a classroom, and which scheduled jobs the server runs.
-- Declarations live in `app_private`, a schema the API does not expose and no API role reads.

create schema if not exists app_private;
revoke all on schema app_private from public;
-- The API never serves this schema; the roles may pass through it only to run the functions each
-- declaration grants them (a content kind's reader runs as the caller, a job as the service role).
grant usage on schema app_private to authenticated, service_role;
-- Functions are executable by everyone unless their execute right is taken back one by one (a
-- schema's default privileges cannot withdraw it): every function here revokes it and grants it
-- to the role that runs it, and the catalogue test names any that does not.

-- How `move_personal_workspace` treats a `public` table with an `org_id` column. A table with no
-- row here moves as a plain update of `org_id`. A table listed with 'stay' keeps its rows under
-- the old workspace id; one listed with 'hook' is moved by its own function, called as
-- hook(p_from uuid, p_to uuid, p_school uuid) inside the move's transaction.
create table app_private.workspace_move_rules (
    table_name regclass primary key,
    rule text not null check (rule in ('stay', 'hook')),
    hook regprocedure,
    why text not null,
    check ((rule = 'hook') = (hook is not null))
);

-- The jobs the server runs on a schedule. Each is a function
-- app_private.<name>(p_batch integer) returns integer that does at most p_batch items of work and
-- returns how many it did; the server calls it as the service role, each call in its own
-- transaction, again while it returns a full batch, at start and then every interval (a server
-- setting per job; this is the default).
create table app_private.scheduled_jobs (
    name text primary key check (name ~ '^[a-z][a-z0-9_]{0,62}$'),
    procedure regprocedure not null,
    interval_seconds integer not null check (interval_seconds between 1 and 604800),
    batch_size integer not null default 500 check (batch_size between 1 and 100000)
);

-- The kinds of item the `on-content` server function processes, by the body key that names one
-- ("postId", "messageId", …). `source(p_id uuid) returns jsonb` runs as the caller, so row-level
-- security decides whether they may read the item: null when they may not (or it does not exist),
-- else {"source_language": code, "texts": {field: text, …}, "translations": the stored column}.
-- `store(p_id uuid, p_translations jsonb) returns jsonb` runs as the service role with new
-- translations as {language: {field: text, …}}, merges them into the item's stored column in the
-- item's own shape and returns the whole stored column.
create table app_private.content_kinds (
    body_key text primary key check (body_key ~ '^[a-z][A-Za-z]{1,40}Id$'),
    source regprocedure not null,
    store regprocedure not null
);

-- People already in the target workspace keep the membership they have there; the rest move, and
-- staff take the school the classroom joins.
create or replace function app_private.move_memberships(p_from uuid, p_to uuid, p_school uuid)
returns void
language sql security definer set search_path = ''
as $$
  update public.memberships m
  set org_id = p_to,
      school_id = case when m.role = 'guardian' then m.school_id else coalesce(p_school, m.school_id) end
  where m.org_id = p_from
    and not exists (select 1 from public.memberships t where t.org_id = p_to and t.user_id = m.user_id)
$$;

revoke execute on function app_private.move_memberships(uuid, uuid, uuid) from public;

insert into app_private.workspace_move_rules (table_name, rule, hook, why) values
  ('public.audit_log', 'stay', null,
   'It records the private classroom, which the new workspace''s administrators must not read, and its rows can never be updated.'),
  ('public.memberships', 'hook', 'app_private.move_memberships(uuid, uuid, uuid)',
   'People already in the target keep their membership there.');

-- Moves a teacher's own classroom into a workspace they joined as staff, then removes the empty
-- classroom. Every `public` table with an `org_id` column moves, as its rule in
-- app_private.workspace_move_rules says (a plain update when it has none); tables that belong to
-- a workspace through a parent (a class, a student) move with the parent.
create or replace function public.move_personal_workspace(p_personal_org uuid, p_target_org uuid, p_school uuid default null)
returns void
language plpgsql security definer set search_path = ''
as $$
declare
    me uuid := public.caller_id();
    classroom public.organizations;
    target_kind text;
    workspace_table record;
begin
    select * into classroom from public.organizations o where o.id = p_personal_org for update;
    if classroom.id is null or classroom.kind <> 'personal' or classroom.created_by is distinct from me
       or coalesce(public.active_role(p_personal_org), '') not in ('case_manager', 'sped_coordinator') then
        raise exception 'Only the teacher who owns a classroom can move it.' using errcode = '42501';
    end if;
    select o.kind into target_kind from public.organizations o where o.id = p_target_org;
    if target_kind is null or target_kind = 'personal' or p_target_org = p_personal_org
       or coalesce(public.active_role(p_target_org), 'guardian') = 'guardian'
       or not public.has_workspace_access(p_target_org) then
        raise exception 'You can move your classroom only into a school or district you work in.'
            using errcode = '42501';
    end if;
    if p_school is not null and not exists (
        select 1 from public.schools s where s.id = p_school and s.org_id = p_target_org) then
        raise exception 'That school is not part of the workspace.' using errcode = 'P0001';
    end if;

    -- Schools first, since other rows may point at them; then the rest in name order, so a move
    -- always runs the same way.
    for workspace_table in
        select c.oid::regclass as name, r.rule, r.hook
        from pg_catalog.pg_class c
        join pg_catalog.pg_namespace n on n.oid = c.relnamespace and n.nspname = 'public'
        join pg_catalog.pg_attribute a on a.attrelid = c.oid and a.attname = 'org_id' and not a.attisdropped
        left join app_private.workspace_move_rules r on r.table_name = c.oid
        where c.relkind in ('r', 'p') and not c.relispartition
        order by c.relname <> 'schools', c.relname
    loop
        if workspace_table.rule = 'stay' then
            continue;
        elsif workspace_table.rule = 'hook' then
            execute format('select %s($1, $2, $3)', workspace_table.hook::oid::regproc)
                using p_personal_org, p_target_org, p_school;
        else
            execute format('update %s set org_id = $2 where org_id = $1', workspace_table.name)
                using p_personal_org, p_target_org;
        end if;
    end loop;

    insert into public.audit_log (org_id, actor_id, action, entity_type, metadata)
    values (p_target_org, me, 'move_in', 'organizations',
            jsonb_build_object('from', p_personal_org, 'name', classroom.name));
    delete from public.organizations where id = p_personal_org;
end
$$;
