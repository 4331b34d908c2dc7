-- Identity: profiles, workspaces (organisations) with their schools, and memberships.
--
-- Visibility, decided by row-level security on whole rows (so `select=*` keeps working):
--   * a user reads their own profile and the profiles of people who share an active workspace
--     with them;
--   * the active memberships of the workspaces they are an active member of;
--   * the workspaces they are an active member of, and those workspaces' schools;
--   * nothing of any other workspace. A suspended member counts as no member at all.
-- A workspace that requires two-step sign-in for staff still shows a staff member their own
-- profile, membership and workspace row at one step (the client needs them to ask for the second
-- step), but the rest of the workspace's data only once the session has reached aal2.

create table public.profiles (
    id uuid primary key references auth.users (id) on delete cascade,
    full_name text not null default '',
    preferred_language text check (
        preferred_language in ('en', 'es', 'zh', 'zh-Hant', 'vi', 'ar', 'tl', 'ko', 'ru', 'ht', 'pt',
                               'fr', 'so', 'hmn', 'uk', 'ps', 'fa', 'sw', 'ja', 'hi')
    ),
    show_iep_tools boolean not null default true,
    quiet_hours jsonb,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);

create table public.organizations (
    id uuid primary key default gen_random_uuid(),
    kind text not null check (kind in ('district', 'school', 'personal')),
    name text not null check (length(trim(name)) > 0),
    time_zone text not null default 'America/Chicago',
    require_staff_mfa boolean not null default false,
    email_domains text[] not null default '{}',
    message_retention_days integer not null default 2555 check (message_retention_days > 0),
    draft_retention_days integer not null default 90 check (draft_retention_days > 0),
    created_by uuid references public.profiles (id) on delete set null,
    created_at timestamptz not null default now()
);

create table public.schools (
    id uuid primary key default gen_random_uuid(),
    org_id uuid not null references public.organizations (id) on delete cascade,
    name text not null check (length(trim(name)) > 0),
    created_at timestamptz not null default now()
);
create index schools_org_id_idx on public.schools (org_id);

create table public.memberships (
    id uuid primary key default gen_random_uuid(),
    org_id uuid not null references public.organizations (id) on delete cascade,
    user_id uuid not null references public.profiles (id) on delete cascade,
    role text not null check (role in ('district_admin', 'school_admin', 'sped_coordinator',
                                       'case_manager', 'service_provider', 'gen_ed_teacher',
                                       'para', 'guardian')),
    school_id uuid references public.schools (id) on delete set null,
    status text not null default 'active' check (status in ('active', 'suspended')),
    created_at timestamptz not null default now(),
    unique (user_id, org_id)
);
create index memberships_org_id_idx on public.memberships (org_id);

-- Helpers. Every policy of every workspace table goes through these, so all of them agree. They
-- are security definer so that a policy on memberships can read memberships without recursing;
-- each one is keyed to the caller's own id from the token and reveals only the caller's facts.

create or replace function public.active_role(p_org uuid) returns text
language sql stable security definer set search_path = ''
as $$
  select m.role
  from public.memberships m
  where m.org_id = p_org and m.user_id = (select auth.uid()) and m.status = 'active'
$$;

create or replace function public.is_active_member(p_org uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select public.active_role(p_org) is not null
$$;

-- Whether the caller may see the workspace's shared data: an active member, and for staff of a
-- workspace that requires two-step sign-in, a session that has completed the second step.
create or replace function public.has_workspace_access(p_org uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select case
    when public.active_role(p_org) is null then false
    when public.active_role(p_org) = 'guardian' then true
    when (select o.require_staff_mfa from public.organizations o where o.id = p_org) then
      coalesce((select auth.jwt()) ->> 'aal', 'aal1') = 'aal2'
    else true
  end
$$;

alter table public.profiles enable row level security;
alter table public.organizations enable row level security;
alter table public.schools enable row level security;
alter table public.memberships enable row level security;

-- Profiles.
create policy profiles_read_own on public.profiles
    for select to authenticated
    using (id = (select auth.uid()));

create policy profiles_read_workspace_members on public.profiles
    for select to authenticated
    using (exists (
        select 1 from public.memberships m
        where m.user_id = profiles.id and m.status = 'active' and public.has_workspace_access(m.org_id)
    ));

create policy profiles_update_own on public.profiles
    for update to authenticated
    using (id = (select auth.uid()))
    with check (id = (select auth.uid()));

-- Memberships: one's own active ones always, the rest of a workspace with access to it.
create policy memberships_read_own on public.memberships
    for select to authenticated
    using (user_id = (select auth.uid()) and status = 'active');

create policy memberships_read_workspace on public.memberships
    for select to authenticated
    using (status = 'active' and public.has_workspace_access(org_id));

-- Workspaces and schools.
create policy organizations_read_member on public.organizations
    for select to authenticated
    using (public.is_active_member(id));

create policy schools_read_workspace on public.schools
    for select to authenticated
    using (public.has_workspace_access(org_id));

-- The profile is created with the account, from what the person gave at sign-up. Unknown or
-- malformed metadata never blocks the sign-up: the name falls back to empty and the language to
-- none (the client then uses the language picked on the device).
create or replace function public.create_profile_for_new_user() returns trigger
language plpgsql security definer set search_path = ''
as $$
declare
    wanted_language text := new.raw_user_meta_data ->> 'preferred_language';
begin
    if wanted_language is not null and wanted_language not in (
        'en', 'es', 'zh', 'zh-Hant', 'vi', 'ar', 'tl', 'ko', 'ru', 'ht', 'pt', 'fr', 'so', 'hmn',
        'uk', 'ps', 'fa', 'sw', 'ja', 'hi') then
        wanted_language := null;
    end if;
    insert into public.profiles (id, full_name, preferred_language)
    values (new.id, left(trim(coalesce(new.raw_user_meta_data ->> 'full_name', '')), 120), wanted_language)
    on conflict (id) do nothing;
    return new;
end
$$;

create trigger create_profile_after_sign_up
    after insert on auth.users
    for each row execute function public.create_profile_for_new_user();

create or replace function public.touch_updated_at() returns trigger
language plpgsql set search_path = ''
as $$
begin
    new.updated_at := now();
    return new;
end
$$;

create trigger profiles_touch_updated_at
    before update on public.profiles
    for each row execute function public.touch_updated_at();

-- The API roles read through the policies above; anonymous callers read nothing.
revoke all on public.profiles, public.organizations, public.schools, public.memberships from anon, authenticated;
grant select on public.profiles, public.organizations, public.schools, public.memberships to authenticated, service_role;
grant update (full_name, preferred_language, show_iep_tools, quiet_hours) on public.profiles to authenticated;
grant all on public.profiles, public.organizations, public.schools, public.memberships to service_role;
revoke all on function public.create_profile_for_new_user() from public, anon, authenticated;
