-- IEP drafts: a private drafting desk. A draft and its sections belong to one person and are
-- visible to nobody else: not a coordinator, an administrator, a teammate on the linked student
-- or a family. A draft lives until its owner deletes it or it expires; every change to one of its
-- sections moves the expiry forward by the workspace's retention, and the scheduled job
-- `purge_expired_iep_drafts` removes what has expired. Expired drafts are hidden at once.

create table public.iep_workspaces (
    id uuid primary key default gen_random_uuid(),
    org_id uuid not null references public.organizations (id) on delete cascade,
    owner_id uuid not null references public.profiles (id) on delete cascade,
    kind text not null check (kind in ('iep', 'progress_report')),
    title text not null check (title = trim(title) and length(title) between 1 and 120),
    student_id uuid references public.students (id) on delete set null,
    pseudonym text check (pseudonym = trim(pseudonym) and length(pseudonym) between 1 and 40),
    -- Copied by the database from the linked student; whatever the client sends is replaced.
    grade text,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now(),
    expires_at timestamptz not null,
    constraint iep_workspaces_pseudonym_or_student check (pseudonym is null or student_id is null)
);
create index iep_workspaces_owner_idx on public.iep_workspaces (owner_id, updated_at desc);
create index iep_workspaces_org_idx on public.iep_workspaces (org_id);
create index iep_workspaces_expires_idx on public.iep_workspaces (expires_at);
create index iep_workspaces_student_idx on public.iep_workspaces (student_id);

create table public.iep_sections (
    id uuid primary key default gen_random_uuid(),
    workspace_id uuid not null references public.iep_workspaces (id) on delete cascade,
    section_type text not null check (section_type in ('plaafp', 'annual_goal', 'objectives', 'accommodations',
        'modifications', 'services', 'transition', 'progress_report', 'parent_summary')),
    position integer not null check (position >= 0),
    content text not null default '' check (length(content) <= 20000),
    notes text not null default '' check (length(notes) <= 20000),
    ai_generated boolean not null default false,
    created_at timestamptz not null default now()
);
create index iep_sections_workspace_idx on public.iep_sections (workspace_id, position);

create table public.goal_bank (
    id uuid primary key default gen_random_uuid(),
    goal_area text not null check (goal_area in ('reading', 'writing', 'math', 'communication', 'social_emotional',
        'behavior', 'adaptive_daily_living', 'fine_motor', 'gross_motor', 'executive_function', 'vocational',
        'self_advocacy')),
    grade_band text check (grade_band in ('K-2', '3-5', '6-8', '9-12', '18-21')),
    source text not null default 'curated' check (source in ('curated')),
    text text not null check (text = trim(text) and length(text) between 1 and 1000),
    created_at timestamptz not null default now()
);
create index goal_bank_created_idx on public.goal_bank (created_at desc);
create index goal_bank_area_idx on public.goal_bank (goal_area, created_at desc);

-- Whether the caller may draft IEPs in the workspace (the roles that may use the assistant).
create or replace function public.may_draft_ieps(p_org uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select public.has_workspace_access(p_org)
     and coalesce(public.active_role(p_org) in ('sped_coordinator', 'case_manager', 'service_provider'), false)
$$;

-- Whether the caller owns the draft, it has not expired and they still reach its workspace.
create or replace function public.owns_live_draft(p_draft uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select exists (
    select 1 from public.iep_workspaces w
    where w.id = p_draft and w.owner_id = (select auth.uid()) and w.expires_at > now()
      and public.has_workspace_access(w.org_id))
$$;

-- A student a draft may be linked to: one of the same workspace, not removed, that the caller sees.
create or replace function public.may_link_draft_student(p_org uuid, p_student uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select exists (
    select 1 from public.students s
    where s.id = p_student and s.org_id = p_org and s.archived_at is null and public.can_see_student(s.id))
$$;

create or replace function app_private.retention_days(p_org uuid) returns integer
language sql stable security definer set search_path = ''
as $$
  select coalesce((select o.draft_retention_days from public.organizations o where o.id = p_org), 90)
$$;

-- A new draft: the owner is the caller, the times and the grade come from the database.
create or replace function app_private.prepare_iep_draft() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    new.created_at := now();
    new.updated_at := now();
    new.expires_at := now() + make_interval(days => app_private.retention_days(new.org_id));
    new.grade := (select s.grade from public.students s where s.id = new.student_id);
    return new;
end
$$;

create trigger iep_workspaces_prepare before insert on public.iep_workspaces
    for each row execute function app_private.prepare_iep_draft();

-- A section whose position is already taken goes after the last one. The draft's row is locked
-- first, so two sections added at once to one draft never take the same place.
create or replace function app_private.place_iep_section() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    perform 1 from public.iep_workspaces w where w.id = new.workspace_id for update;
    if exists (select 1 from public.iep_sections s where s.workspace_id = new.workspace_id and s.position = new.position) then
        new.position := (select max(s.position) + 1 from public.iep_sections s where s.workspace_id = new.workspace_id);
    end if;
    new.created_at := now();
    return new;
end
$$;

create trigger iep_sections_place before insert on public.iep_sections
    for each row execute function app_private.place_iep_section();

-- Any change to a section is an edit of its draft: it moves `updated_at` and the expiry.
create or replace function app_private.touch_iep_draft() returns trigger
language plpgsql security definer set search_path = ''
as $$
declare
    draft uuid := case when tg_op = 'DELETE' then old.workspace_id else new.workspace_id end;
begin
    update public.iep_workspaces w
    set updated_at = now(),
        expires_at = now() + make_interval(days => app_private.retention_days(w.org_id))
    where w.id = draft;
    return null;
end
$$;

create trigger iep_sections_touch after insert or update or delete on public.iep_sections
    for each row execute function app_private.touch_iep_draft();

-- A changed retention applies to the workspace's drafts from their last edit.
create or replace function app_private.reapply_draft_retention() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    update public.iep_workspaces w
    set expires_at = w.updated_at + make_interval(days => new.draft_retention_days)
    where w.org_id = new.id;
    return null;
end
$$;

create trigger organizations_draft_retention after update of draft_retention_days on public.organizations
    for each row when (old.draft_retention_days is distinct from new.draft_retention_days)
    execute function app_private.reapply_draft_retention();

-- The activity log names a draft only by its ids and kind: never its title, text or student.
-- Removal by the expiry job (no caller, expiry passed) is logged as "expire" without an actor.
create or replace function app_private.record_iep_draft_audit() returns trigger
language plpgsql security definer set search_path = ''
as $$
declare
    draft public.iep_workspaces := case when tg_op = 'DELETE' then old else new end;
    what text := case when tg_op = 'INSERT' then 'create' else 'delete' end;
begin
    if tg_op = 'DELETE' and (select auth.uid()) is null and draft.expires_at <= now() then
        what := 'expire';
    end if;
    insert into public.audit_log (org_id, actor_id, action, entity_type, metadata)
    values (draft.org_id, case when what = 'expire' then null else (select auth.uid()) end, what, 'iep_workspaces',
            jsonb_build_object('id', draft.id, 'kind', draft.kind, 'student_id', draft.student_id));
    return null;
end
$$;

create trigger iep_workspaces_audit after insert or delete on public.iep_workspaces
    for each row execute function app_private.record_iep_draft_audit();

-- One entry per assistant call, written by the assistant function as the service role.
create or replace function app_private.record_assist_call(
    p_draft uuid, p_actor uuid, p_section_type text, p_task text, p_outcome text, p_counts jsonb)
returns void
language sql security definer set search_path = ''
as $$
  insert into public.audit_log (org_id, actor_id, action, entity_type, metadata)
  select w.org_id, p_actor, 'assist', 'iep_workspaces',
         jsonb_build_object('id', w.id, 'kind', w.kind, 'section_type', p_section_type, 'task', p_task,
                            'outcome', p_outcome, 'counts', coalesce(p_counts, '{}'::jsonb))
  from public.iep_workspaces w where w.id = p_draft
$$;

-- Expired drafts, oldest first, with their sections.
create or replace function app_private.purge_expired_iep_drafts(p_batch integer) returns integer
language plpgsql security definer set search_path = ''
as $$
declare
    removed integer;
begin
    with expired as (
        select w.id from public.iep_workspaces w
        where w.expires_at <= now()
        order by w.expires_at
        limit greatest(p_batch, 0)
        for update skip locked
    )
    delete from public.iep_workspaces w using expired where w.id = expired.id;
    get diagnostics removed = row_count;
    return removed;
end
$$;

insert into app_private.scheduled_jobs (name, procedure, interval_seconds, batch_size)
values ('purge_expired_iep_drafts', 'app_private.purge_expired_iep_drafts(integer)', 3600, 500);

-- Row-level security: the owner alone, while the draft lives and they reach its workspace.
alter table public.iep_workspaces enable row level security;
alter table public.iep_sections enable row level security;
alter table public.goal_bank enable row level security;

create policy iep_workspaces_read_own on public.iep_workspaces
    for select to authenticated
    using (owner_id = (select auth.uid()) and expires_at > now() and public.has_workspace_access(org_id));

create policy iep_workspaces_create on public.iep_workspaces
    for insert to authenticated
    with check (owner_id = (select auth.uid()) and public.may_draft_ieps(org_id)
                and (student_id is null or public.may_link_draft_student(org_id, student_id)));

create policy iep_workspaces_delete_own on public.iep_workspaces
    for delete to authenticated
    using (owner_id = (select auth.uid()) and expires_at > now() and public.has_workspace_access(org_id));

create policy iep_sections_read_own on public.iep_sections
    for select to authenticated
    using (public.owns_live_draft(workspace_id));

create policy iep_sections_create on public.iep_sections
    for insert to authenticated
    with check (public.owns_live_draft(workspace_id));

create policy iep_sections_update_own on public.iep_sections
    for update to authenticated
    using (public.owns_live_draft(workspace_id))
    with check (public.owns_live_draft(workspace_id));

create policy iep_sections_delete_own on public.iep_sections
    for delete to authenticated
    using (public.owns_live_draft(workspace_id));

create policy goal_bank_read on public.goal_bank
    for select to authenticated
    using (true);

revoke all on public.iep_workspaces, public.iep_sections, public.goal_bank from anon, authenticated, service_role;
grant select, delete on public.iep_workspaces to authenticated;
grant insert (org_id, owner_id, kind, title, student_id, pseudonym, grade) on public.iep_workspaces to authenticated;
grant select, delete on public.iep_sections to authenticated;
grant insert (workspace_id, section_type, position, content, notes, ai_generated) on public.iep_sections to authenticated;
grant update (content, notes, ai_generated) on public.iep_sections to authenticated;
grant select on public.goal_bank to authenticated;
grant all on public.iep_workspaces, public.iep_sections, public.goal_bank to service_role;

revoke all on function public.may_draft_ieps(uuid), public.owns_live_draft(uuid),
    public.may_link_draft_student(uuid, uuid) from public, anon;
grant execute on function public.may_draft_ieps(uuid), public.owns_live_draft(uuid),
    public.may_link_draft_student(uuid, uuid) to authenticated, service_role;
revoke all on function app_private.retention_days(uuid), app_private.prepare_iep_draft(),
    app_private.place_iep_section(), app_private.touch_iep_draft(), app_private.reapply_draft_retention(),
    app_private.record_iep_draft_audit(), app_private.record_assist_call(uuid, uuid, text, text, text, jsonb),
    app_private.purge_expired_iep_drafts(integer)
    from public, anon, authenticated, service_role;
grant usage on schema app_private to service_role;
grant execute on function app_private.purge_expired_iep_drafts(integer),
    app_private.record_assist_call(uuid, uuid, text, text, text, jsonb) to service_role;
