-- Remote procedures that create workspaces, redeem join codes and move a teacher's classroom.
-- Each runs as its owner (security definer, empty search path) because it writes rows the caller
-- may not write directly; every permission is therefore checked here, explicitly, against the
-- caller's id from the token. The log entries of what they do come from the triggers of the
-- previous migration.

-- A workspace or school name: trimmed, 2 to 120 characters.
create or replace function public.clean_workspace_name(p_name text, p_what text) returns text
language plpgsql immutable set search_path = ''
as $$
declare
    cleaned text := trim(coalesce(p_name, ''));
begin
    if length(cleaned) < 2 or length(cleaned) > 120 then
        raise exception '% must be 2 to 120 characters.', p_what using errcode = '22023';
    end if;
    return cleaned;
end
$$;

create or replace function public.checked_time_zone(p_time_zone text) returns text
language plpgsql stable set search_path = ''
as $$
begin
    if p_time_zone is null or p_time_zone = '' then
        return 'America/Chicago';
    end if;
    if not exists (select 1 from pg_catalog.pg_timezone_names where name = p_time_zone) then
        raise exception 'Unknown time zone: %', left(p_time_zone, 60) using errcode = '22023';
    end if;
    return p_time_zone;
end
$$;

create or replace function public.caller_id() returns uuid
language plpgsql stable set search_path = ''
as $$
declare
    me uuid := (select auth.uid());
begin
    if me is null then
        raise exception 'Sign in first.' using errcode = '42501';
    end if;
    return me;
end
$$;

-- A teacher's private classroom, with the teacher as its special-education teacher. One per
-- person: a second press of "Create workspace" must not leave two classrooms behind.
create or replace function public.create_workspace(p_name text, p_time_zone text default null)
returns uuid
language plpgsql security definer set search_path = ''
as $$
declare
    me uuid := public.caller_id();
    clean_name text := public.clean_workspace_name(p_name, 'The workspace name');
    zone text := public.checked_time_zone(p_time_zone);
    new_org uuid;
begin
    perform pg_advisory_xact_lock(hashtextextended(me::text, 7));
    if exists (select 1 from public.organizations o join public.memberships m on m.org_id = o.id
               where o.kind = 'personal' and o.created_by = me and m.user_id = me) then
        raise exception 'You already have a classroom.' using errcode = 'P0001';
    end if;
    insert into public.organizations (kind, name, time_zone, created_by)
    values ('personal', clean_name, zone, me)
    returning id into new_org;
    insert into public.memberships (org_id, user_id, role) values (new_org, me, 'case_manager');
    return new_org;
end
$$;

-- A district with its schools, or a single school, with the caller as its administrator. Staff
-- e-mail domain: the caller's own, since the form states it comes from the address they signed
-- up with; a different domain would let anyone claim another district's staff addresses.
create or replace function public.create_organization(
    p_name text, p_kind text, p_email_domain text, p_schools text[],
    p_time_zone text default null, p_accept_terms boolean default false)
returns uuid
language plpgsql security definer set search_path = ''
as $$
declare
    me uuid := public.caller_id();
    clean_name text := public.clean_workspace_name(p_name, 'The name');
    zone text := public.checked_time_zone(p_time_zone);
    own_domain text;
    school_names text[];
    new_org uuid;
begin
    if p_accept_terms is not true then
        raise exception 'Accept the data privacy terms to continue.' using errcode = 'P0001';
    end if;
    if p_kind is null or p_kind not in ('district', 'school') then
        raise exception 'Choose a district or a school.' using errcode = '22023';
    end if;
    select lower(split_part(u.email, '@', 2)) into own_domain from auth.users u where u.id = me;
    if coalesce(own_domain, '') = '' then
        raise exception 'Your account has no email domain to use for staff.' using errcode = 'P0001';
    end if;
    if coalesce(lower(trim(p_email_domain)), '') not in ('', own_domain) then
        raise exception 'The staff email domain must be the one of your own address (@%).', own_domain
            using errcode = 'P0001';
    end if;

    select coalesce(array_agg(public.clean_workspace_name(s, 'A school name') order by n), '{}')
    into school_names
    from unnest(coalesce(p_schools, '{}')) with ordinality as t(s, n)
    where trim(coalesce(s, '')) <> '';
    if p_kind = 'school' then
        school_names := array[clean_name];
    elsif cardinality(school_names) = 0 then
        raise exception 'Add at least one school.' using errcode = 'P0001';
    elsif cardinality(school_names) > 500 then
        raise exception 'Add at most 500 schools at once.' using errcode = 'P0001';
    end if;

    insert into public.organizations (kind, name, time_zone, email_domains, created_by, terms_accepted_at)
    values (p_kind, clean_name, zone, array[own_domain], me, now())
    returning id into new_org;
    insert into public.schools (org_id, name) select new_org, s from unnest(school_names) s;
    insert into public.memberships (org_id, user_id, role) values (new_org, me, 'district_admin');
    return new_org;
end
$$;

-- Redeems a join code. Answers the joined workspace's id, or null for a code that is unknown,
-- used, expired, revoked or not meant for the caller, without saying which. Because a code can
-- open a child's information, failed attempts are limited per user.
create or replace function public.accept_invite(p_code text) returns uuid
language plpgsql security definer set search_path = ''
as $$
declare
    max_failures constant integer := 10;
    me uuid := public.caller_id();
    cleaned text := upper(regexp_replace(coalesce(p_code, ''), '[^A-Za-z0-9]', '', 'g'));
    my_email text;
    invite public.invites;
    allowed_domains text[];
    existing_status text;
begin
    -- One redemption per user at a time, so that parallel guesses cannot slip past the limit.
    perform pg_advisory_xact_lock(hashtextextended(me::text, 11));
    delete from public.join_code_attempts a where a.user_id = me and a.attempted_at <= now() - interval '10 minutes';
    if (select count(*) from public.join_code_attempts a
        where a.user_id = me and a.attempted_at > now() - interval '10 minutes') >= max_failures then
        raise exception 'Too many codes tried. Wait a few minutes, then try again.' using errcode = 'P0001';
    end if;

    select lower(u.email) into my_email from auth.users u where u.id = me;
    select * into invite from public.invites i
    where i.code = cleaned and i.accepted_at is null and i.revoked_at is null and i.expires_at > now()
    for update;
    if found and invite.role <> 'guardian' then
        select o.email_domains into allowed_domains from public.organizations o where o.id = invite.org_id;
        if invite.email is distinct from my_email
           or (cardinality(allowed_domains) > 0 and split_part(my_email, '@', 2) <> all (allowed_domains)) then
            invite := null;
        end if;
    end if;
    if invite.id is null then
        insert into public.join_code_attempts (user_id) values (me);
        return null;
    end if;

    select m.status into existing_status from public.memberships m
    where m.org_id = invite.org_id and m.user_id = me;
    if existing_status = 'suspended' then
        raise exception 'Your access to this workspace was turned off. Ask its administrator.'
            using errcode = '42501';
    end if;
    -- Someone already in the workspace keeps their membership and leaves the code unused.
    if existing_status is null then
        insert into public.memberships (org_id, user_id, role, school_id)
        values (invite.org_id, me, invite.role, invite.school_id);
        update public.invites set accepted_at = now(), accepted_by = me where id = invite.id;
    end if;
    return invite.org_id;
end
$$;

-- Moves a teacher's own classroom into a workspace they joined as staff, then removes the empty
-- classroom. Everything the classroom owns moves: today its memberships and schools. Every
-- later migration that adds a workspace-owned table must add that table here.
-- The classroom's activity log is not carried over: it records the private classroom, and the
-- new workspace's administrators must not read it; it stays, append-only, under the old id.
create or replace function public.move_personal_workspace(p_personal_org uuid, p_target_org uuid, p_school uuid default null)
returns void
language plpgsql security definer set search_path = ''
as $$
declare
    me uuid := public.caller_id();
    classroom public.organizations;
    target_kind text;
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

    update public.schools set org_id = p_target_org where org_id = p_personal_org;
    -- People already in the target workspace keep the membership they have there.
    update public.memberships m
    set org_id = p_target_org,
        school_id = case when m.role = 'guardian' then m.school_id else coalesce(p_school, m.school_id) end
    where m.org_id = p_personal_org
      and not exists (select 1 from public.memberships t where t.org_id = p_target_org and t.user_id = m.user_id);

    insert into public.audit_log (org_id, actor_id, action, entity_type, metadata)
    values (p_target_org, me, 'move_in', 'organizations',
            jsonb_build_object('from', p_personal_org, 'name', classroom.name));
    delete from public.organizations where id = p_personal_org;
end
$$;

revoke all on function public.clean_workspace_name(text, text), public.checked_time_zone(text),
    public.caller_id() from public, anon, authenticated, service_role;
revoke all on function public.create_workspace(text, text),
    public.create_organization(text, text, text, text[], text, boolean),
    public.accept_invite(text), public.move_personal_workspace(uuid, uuid, uuid) from public, anon;
grant execute on function public.create_workspace(text, text),
    public.create_organization(text, text, text, text[], text, boolean),
    public.accept_invite(text), public.move_personal_workspace(uuid, uuid, uuid) to authenticated;
