-- Invitations with join codes, the workspace activity log, and the attempts of redeeming codes.
--
-- Reads of workspace-owned rows go through the helpers of the identity migration
-- (active_role, has_workspace_access), so a workspace that requires two-step sign-in hides these
-- rows from its staff until their session has reached aal2.

-- Random bytes for join codes come from pgcrypto, kept out of the exposed schema so that its
-- functions are not offered as remote procedures.
create schema if not exists extensions;
create extension if not exists pgcrypto with schema extensions;
revoke all on schema extensions from public, anon, authenticated;

alter table public.organizations add column terms_accepted_at timestamptz;

create table public.invites (
    id uuid primary key default gen_random_uuid(),
    org_id uuid not null references public.organizations (id) on delete cascade,
    -- Always set by the database (see set_invite_code); a caller never chooses a code.
    code text not null unique check (code ~ '^[A-Z0-9]{8}$'),
    role text not null check (role in ('district_admin', 'school_admin', 'sped_coordinator',
                                       'case_manager', 'service_provider', 'gen_ed_teacher',
                                       'para', 'guardian')),
    school_id uuid references public.schools (id) on delete set null,
    -- The address a staff invite is tied to. A staff code opens the workspace's staff side, so
    -- it is never left open to whoever happens to hold it.
    email text check (email is null or email = lower(trim(email))),
    created_by uuid references public.profiles (id) on delete set null,
    created_at timestamptz not null default now(),
    expires_at timestamptz not null default now() + interval '14 days',
    revoked_at timestamptz,
    accepted_at timestamptz,
    accepted_by uuid references public.profiles (id) on delete set null,
    constraint invites_staff_need_address check (role = 'guardian' or email is not null)
);
create index invites_org_id_idx on public.invites (org_id);

-- The activity log. Entries are written only by the database (the triggers below and the
-- procedures) and can never be changed or removed: the API roles have no write rights and no
-- write policies, and a trigger refuses updates and deletes from anyone, the owner included.
-- There are deliberately no foreign keys: an entry outlives the workspace and the person it
-- names, and a cascading "set null" would itself be an update.
create table public.audit_log (
    id uuid primary key default gen_random_uuid(),
    org_id uuid not null,
    actor_id uuid,
    action text not null,
    entity_type text not null,
    metadata jsonb,
    -- The moment of the change itself, not of its transaction, so that the entries of one
    -- procedure keep their order.
    created_at timestamptz not null default clock_timestamp()
);
create index audit_log_org_created_idx on public.audit_log (org_id, created_at desc);

-- Failed attempts at redeeming a join code, for the rate limit of accept_invite. Only the
-- procedure reads and writes it.
create table public.join_code_attempts (
    id bigserial primary key,
    user_id uuid not null references auth.users (id) on delete cascade,
    attempted_at timestamptz not null default now()
);
create index join_code_attempts_user_idx on public.join_code_attempts (user_id, attempted_at);

-- Eight characters of A–Z and 0–9 from a cryptographic source. A byte is used only when it is
-- below 252 (7 × 36), so that taking it modulo 36 favours no character.
create or replace function public.new_join_code() returns text
language plpgsql volatile set search_path = ''
as $$
declare
    alphabet constant text := 'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789';
    code text := '';
    pool bytea;
    b integer;
begin
    while length(code) < 8 loop
        pool := extensions.gen_random_bytes(16);
        for i in 0 .. length(pool) - 1 loop
            b := get_byte(pool, i);
            if b < 252 and length(code) < 8 then
                code := code || substr(alphabet, b % 36 + 1, 1);
            end if;
        end loop;
    end loop;
    return code;
end
$$;

create or replace function public.set_invite_code() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    loop
        new.code := public.new_join_code();
        exit when not exists (select 1 from public.invites i where i.code = new.code);
    end loop;
    new.created_by := coalesce((select auth.uid()), new.created_by);
    if new.school_id is not null and not exists (
        select 1 from public.schools s where s.id = new.school_id and s.org_id = new.org_id) then
        raise exception 'That school is not part of this workspace.' using errcode = '23503';
    end if;
    return new;
end
$$;

create trigger invites_set_code
    before insert on public.invites
    for each row execute function public.set_invite_code();

-- The log entry of a change, by the table's name: the action is the operation in lower case
-- (or the trigger's first argument for inserts, e.g. "create"), an update lists the changed
-- columns under `changed`, and accepting or revoking an invitation gets its own action.
create or replace function public.record_audit() returns trigger
language plpgsql security definer set search_path = ''
as $$
declare
    row_now jsonb := case when tg_op = 'DELETE' then to_jsonb(old) else to_jsonb(new) end;
    row_before jsonb := case when tg_op = 'UPDATE' then to_jsonb(old) end;
    changed text[];
    what text := lower(tg_op);
    details jsonb := jsonb_build_object('id', row_now ->> 'id');
begin
    if tg_op = 'INSERT' and tg_nargs > 0 then
        what := tg_argv[0];
    end if;
    if tg_op = 'UPDATE' then
        select array_agg(k order by k) into changed
        from jsonb_object_keys(row_now) k
        where row_now -> k is distinct from row_before -> k;
        if changed is null then
            return null;
        end if;
        details := details || jsonb_build_object('changed', to_jsonb(changed));
        if tg_table_name = 'invites' and row_before ->> 'accepted_at' is null and row_now ->> 'accepted_at' is not null then
            what := 'accept';
        elsif tg_table_name = 'invites' and row_before ->> 'revoked_at' is null and row_now ->> 'revoked_at' is not null then
            what := 'revoke';
        end if;
    end if;
    if tg_table_name = 'memberships' then
        details := details || jsonb_build_object('user_id', row_now ->> 'user_id', 'role', row_now ->> 'role');
    elsif tg_table_name = 'invites' then
        details := details || jsonb_build_object('role', row_now ->> 'role');
    end if;
    insert into public.audit_log (org_id, actor_id, action, entity_type, metadata)
    values (coalesce((row_now ->> 'org_id')::uuid, (row_now ->> 'id')::uuid), (select auth.uid()),
            what, tg_table_name, details);
    return null;
end
$$;

create trigger organizations_audit_insert after insert on public.organizations
    for each row execute function public.record_audit('create');
create trigger organizations_audit_update after update on public.organizations
    for each row execute function public.record_audit();
create trigger memberships_audit after insert or update or delete on public.memberships
    for each row execute function public.record_audit();
create trigger invites_audit_insert after insert on public.invites
    for each row execute function public.record_audit('create');
create trigger invites_audit_update after update on public.invites
    for each row execute function public.record_audit();

create or replace function public.refuse_audit_change() returns trigger
language plpgsql set search_path = ''
as $$
begin
    raise exception 'The activity log cannot be changed or deleted.' using errcode = '42501';
end
$$;

create trigger audit_log_append_only
    before update or delete on public.audit_log
    for each row execute function public.refuse_audit_change();
create trigger audit_log_no_truncate
    before truncate on public.audit_log
    for each statement execute function public.refuse_audit_change();

alter table public.invites enable row level security;
alter table public.audit_log enable row level security;
alter table public.join_code_attempts enable row level security;

-- Invitations: the workspace's administrators see and manage them. Coordinators and case
-- managers may also invite families. Nobody but a district administrator invites another
-- district administrator.
create or replace function public.may_invite(p_org uuid, p_role text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select public.has_workspace_access(p_org) and case public.active_role(p_org)
    when 'district_admin' then true
    when 'school_admin' then p_role <> 'district_admin'
    when 'sped_coordinator' then p_role = 'guardian'
    when 'case_manager' then p_role = 'guardian'
    else false
  end
$$;

create policy invites_read_admins on public.invites
    for select to authenticated
    using (public.has_workspace_access(org_id)
           and public.active_role(org_id) in ('district_admin', 'school_admin'));

create policy invites_read_own on public.invites
    for select to authenticated
    using (created_by = (select auth.uid()) and public.has_workspace_access(org_id));

create policy invites_create on public.invites
    for insert to authenticated
    with check (public.may_invite(org_id, role));

create policy invites_revoke on public.invites
    for update to authenticated
    using (public.may_invite(org_id, role))
    with check (public.may_invite(org_id, role));

-- The log: administrators and special-education coordinators of the workspace.
create policy audit_log_read on public.audit_log
    for select to authenticated
    using (public.has_workspace_access(org_id)
           and public.active_role(org_id) in ('district_admin', 'school_admin', 'sped_coordinator'));

revoke all on public.invites, public.audit_log, public.join_code_attempts from anon, authenticated, service_role;
revoke all on sequence public.join_code_attempts_id_seq from anon, authenticated, service_role;
grant select on public.invites, public.audit_log to authenticated, service_role;
grant insert (org_id, role, school_id, email, expires_at) on public.invites to authenticated;
grant update (revoked_at) on public.invites to authenticated;
grant insert, update, delete on public.invites to service_role;
revoke all on function public.new_join_code(), public.set_invite_code(), public.record_audit(),
    public.refuse_audit_change() from public, anon, authenticated, service_role;
