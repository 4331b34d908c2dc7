-- Administration: schools with their time zone, the workspace's retention settings, staff e-mail
-- domains, the staff list and overview of administrators, and changes to staff memberships.
-- Every change lands in the activity log through the record_audit triggers (ids only).

-- Schools keep their own time zone; an empty one takes the workspace's.
alter table public.schools add column time_zone text;
update public.schools s set time_zone = o.time_zone from public.organizations o where o.id = s.org_id;
alter table public.schools alter column time_zone set not null;

-- A school's name is trimmed and 2 to 120 characters, its zone a real one; and the API never
-- moves a school to another workspace (a classroom's move, run by the database, does).
create or replace function public.check_school() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    new.name := public.clean_workspace_name(new.name, 'The school name');
    if coalesce(new.time_zone, '') = '' then
        select o.time_zone into new.time_zone from public.organizations o where o.id = new.org_id;
    end if;
    new.time_zone := public.checked_time_zone(new.time_zone);
    if tg_op = 'UPDATE' and new.org_id <> old.org_id and current_user in ('authenticated', 'anon') then
        raise exception 'A school stays in its workspace.' using errcode = '42501';
    end if;
    return new;
end
$$;

create trigger schools_check
    before insert or update on public.schools
    for each row execute function public.check_school();
create trigger schools_audit_insert after insert on public.schools
    for each row execute function public.record_audit('create');
create trigger schools_audit_update after update on public.schools
    for each row execute function public.record_audit();

create or replace function public.is_district_admin(p_org uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select public.has_workspace_access(p_org) and public.active_role(p_org) = 'district_admin'
$$;

create policy schools_insert_district_admin on public.schools
    for insert to authenticated
    with check (public.is_district_admin(org_id));
create policy schools_update_district_admin on public.schools
    for update to authenticated
    using (public.is_district_admin(org_id))
    with check (public.is_district_admin(org_id));

grant insert (org_id, name, time_zone), update (org_id, name, time_zone) on public.schools to authenticated;

-- Retention: district administrators of any workspace, school administrators of a single school,
-- and the teacher of a personal classroom. A changed value must be one of the offered choices;
-- a stored value outside them (set before) may stay as it is.
create or replace function public.may_change_retention(p_org uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select public.has_workspace_access(p_org) and exists (
    select 1 from public.organizations o
    where o.id = p_org
      and case public.active_role(p_org)
            when 'district_admin' then true
            when 'school_admin' then o.kind <> 'district'
            when 'case_manager' then o.kind = 'personal'
            else false
          end)
$$;

create or replace function public.check_retention() returns trigger
language plpgsql set search_path = ''
as $$
begin
    if new.message_retention_days is distinct from old.message_retention_days
       and new.message_retention_days not in (365, 1095, 1825, 2555) then
        raise exception 'Keep messages for 1, 3, 5 or 7 years.' using errcode = '22023';
    end if;
    if new.draft_retention_days is distinct from old.draft_retention_days
       and new.draft_retention_days not in (30, 60, 90) then
        raise exception 'Delete unused IEP drafts after 30, 60 or 90 days.' using errcode = '22023';
    end if;
    return new;
end
$$;

create trigger organizations_check_retention
    before update of message_retention_days, draft_retention_days on public.organizations
    for each row execute function public.check_retention();

create policy organizations_update_retention on public.organizations
    for update to authenticated
    using (public.may_change_retention(id))
    with check (public.may_change_retention(id));

grant update (message_retention_days, draft_retention_days) on public.organizations to authenticated;

-- Staff invites from school administrators stay within their limits: roles without admin rights,
-- at their own school; they may still invite families. The same holds for cancelling one.
create or replace function public.may_manage_invite(p_org uuid, p_role text, p_school uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select public.may_invite(p_org, p_role) and (
    public.active_role(p_org) <> 'school_admin'
    or p_role = 'guardian'
    or (p_role not in ('district_admin', 'school_admin')
        and p_school is not distinct from (select m.school_id from public.memberships m
                                           where m.org_id = p_org and m.user_id = (select auth.uid()))))
$$;

drop policy invites_create on public.invites;
create policy invites_create on public.invites
    for insert to authenticated
    with check (public.may_manage_invite(org_id, role, school_id));
drop policy invites_revoke on public.invites;
create policy invites_revoke on public.invites
    for update to authenticated
    using (public.may_manage_invite(org_id, role, school_id))
    with check (public.may_manage_invite(org_id, role, school_id));

-- A code is revoked at the server's time, whatever time the caller sent.
create or replace function public.stamp_invite_revoked() returns trigger
language plpgsql set search_path = ''
as $$
begin
    if old.revoked_at is null and new.revoked_at is not null then
        new.revoked_at := now();
    end if;
    return new;
end
$$;

create trigger invites_stamp_revoked
    before update of revoked_at on public.invites
    for each row execute function public.stamp_invite_revoked();

-- Mail providers anyone can sign up with; a school's staff domain is never one of them.
create table app_private.personal_mail_providers (domain text primary key);
revoke all on app_private.personal_mail_providers from public;
insert into app_private.personal_mail_providers (domain) values
  ('gmail.com'), ('googlemail.com'), ('yahoo.com'), ('yahoo.co.uk'), ('ymail.com'), ('hotmail.com'),
  ('hotmail.co.uk'), ('outlook.com'), ('live.com'), ('msn.com'), ('aol.com'), ('icloud.com'), ('me.com'),
  ('mac.com'), ('proton.me'), ('protonmail.com'), ('pm.me'), ('gmx.com'), ('gmx.net'), ('gmx.de'),
  ('mail.com'), ('zoho.com'), ('yandex.com'), ('yandex.ru'), ('mail.ru'), ('qq.com'), ('163.com'),
  ('126.com'), ('hey.com'), ('fastmail.com'), ('tutanota.com'), ('comcast.net'), ('att.net'),
  ('verizon.net'), ('sbcglobal.net'), ('web.de'), ('naver.com'), ('rocketmail.com');

create or replace function public.is_personal_mail_domain(p_domain text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select exists (select 1 from app_private.personal_mail_providers p where p.domain = lower(p_domain))
$$;

-- A domain name: labels of letters, digits and inner hyphens, at least two, at most 253 long.
create or replace function public.is_domain_name(p_domain text) returns boolean
language sql immutable set search_path = ''
as $$
  select length(p_domain) <= 253
     and p_domain ~ '^([a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z]([a-z0-9-]{0,61}[a-z0-9])?$'
$$;

create or replace function public.set_org_email_domains(p_org uuid, p_domains text[]) returns text[]
language plpgsql security definer set search_path = ''
as $$
declare
    me uuid := public.caller_id();
    cleaned text[];
    bad text;
begin
    if not public.is_district_admin(p_org) then
        raise exception 'Only district administrators change the staff email domains.' using errcode = '42501';
    end if;
    if (select o.kind from public.organizations o where o.id = p_org) = 'personal' then
        raise exception 'A personal classroom has no staff email domains.' using errcode = '42501';
    end if;
    select coalesce(array_agg(d order by n), '{}') into cleaned
    from (select d, min(n) as n
          from (select regexp_replace(lower(trim(raw)), '^@+', '') as d, n
                from unnest(coalesce(p_domains, '{}')) with ordinality as t(raw, n)) pieces
          where d <> ''
          group by d) distinct_domains;
    if cardinality(cleaned) > 20 then
        raise exception 'Add at most 20 domains.' using errcode = '22023';
    end if;
    select d into bad from unnest(cleaned) d where not public.is_domain_name(d) limit 1;
    if bad is not null then
        raise exception 'That isn''t a domain name: %', left(bad, 80) using errcode = '22023';
    end if;
    select d into bad from unnest(cleaned) d where public.is_personal_mail_domain(d) limit 1;
    if bad is not null then
        raise exception 'Personal email providers aren''t allowed: %', bad using errcode = '22023';
    end if;
    update public.organizations set email_domains = cleaned where id = p_org;
    return cleaned;
end
$$;

create or replace function public.require_admin(p_org uuid) returns text
language plpgsql stable security definer set search_path = ''
as $$
declare
    my_role text := public.active_role(p_org);
begin
    perform public.caller_id();
    if not public.has_workspace_access(p_org) or my_role not in ('district_admin', 'school_admin') then
        raise exception 'Only administrators of this workspace can do this.' using errcode = '42501';
    end if;
    return my_role;
end
$$;

-- Whether the person has a verified second step.
create or replace function public.has_verified_factor(p_user uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select exists (select 1 from auth.mfa_factors f where f.user_id = p_user and f.status = 'verified')
$$;

-- Totals per school for administrators. Each active class counts toward its creator's school and
-- each active student toward the school of their earliest active class, so every one counts once;
-- in a workspace with a single school, everything counts toward it.
create or replace function public.admin_overview(p_org uuid)
returns table (school_id uuid, school_name text, staff integer, staff_with_mfa integer, classes integer,
               students integer, pending_invites integer)
language plpgsql stable security definer set search_path = ''
as $$
declare
    only_school uuid;
begin
    perform public.require_admin(p_org);
    if (select count(*) from public.schools s where s.org_id = p_org) = 1 then
        select s.id into only_school from public.schools s where s.org_id = p_org;
    end if;
    return query
    with staff as (
        select coalesce(only_school, m.school_id) as school, public.has_verified_factor(m.user_id) as mfa
        from public.memberships m
        where m.org_id = p_org and m.status = 'active' and m.role <> 'guardian'
    ), class_school as (
        select c.id, c.created_at,
               coalesce(only_school, (select m.school_id from public.memberships m
                                      where m.org_id = p_org and m.user_id = c.created_by)) as school
        from public.classes c
        where c.org_id = p_org and c.archived_at is null
    ), student_school as (
        select coalesce(only_school,
                        (select cs.school from public.class_enrollments e join class_school cs on cs.id = e.class_id
                         where e.student_id = st.id order by cs.created_at, cs.id limit 1)) as school
        from public.students st
        where st.org_id = p_org and st.archived_at is null
    ), invites as (
        select coalesce(only_school, i.school_id) as school
        from public.invites i
        where i.org_id = p_org and i.role <> 'guardian' and i.accepted_at is null and i.revoked_at is null
          and i.expires_at > now()
    ), places as (
        select s.id, s.name from public.schools s where s.org_id = p_org
        union all
        select null, 'Not assigned to a school'
    )
    select p.id, p.name,
           (select count(*) from staff x where x.school is not distinct from p.id)::integer,
           (select count(*) from staff x where x.school is not distinct from p.id and x.mfa)::integer,
           (select count(*) from class_school x where x.school is not distinct from p.id)::integer,
           (select count(*) from student_school x where x.school is not distinct from p.id)::integer,
           (select count(*) from invites x where x.school is not distinct from p.id)::integer
    from places p
    where p.id is not null
       or exists (select 1 from staff x where x.school is null)
       or exists (select 1 from class_school x where x.school is null)
       or exists (select 1 from student_school x where x.school is null)
       or exists (select 1 from invites x where x.school is null)
    order by p.id is null, p.name;
end
$$;

-- The staff of the workspace, paused members included, with their sign-in address. This is the
-- one place a staff address is shown, and only to the workspace's administrators.
create or replace function public.list_org_staff(p_org uuid)
returns table (membership_id uuid, user_id uuid, full_name text, email text, role text, school_id uuid,
               status text, last_sign_in_at timestamptz, mfa_enabled boolean)
language plpgsql stable security definer set search_path = ''
as $$
begin
    perform public.require_admin(p_org);
    return query
    select m.id, m.user_id, coalesce(p.full_name, ''), u.email, m.role, m.school_id, m.status,
           u.last_sign_in_at, public.has_verified_factor(m.user_id)
    from public.memberships m
    join auth.users u on u.id = m.user_id
    left join public.profiles p on p.id = m.user_id
    where m.org_id = p_org and m.role <> 'guardian'
    order by lower(coalesce(nullif(p.full_name, ''), u.email)), m.id;
end
$$;

-- Changes a staff member's role, school or access. Never one's own; district administrators
-- change everyone else, school administrators only members without admin rights at their own
-- school, to roles without admin rights there.
create or replace function public.update_staff_membership(p_membership uuid, p_role text, p_school uuid, p_status text)
returns void
language plpgsql security definer set search_path = ''
as $$
declare
    me uuid := public.caller_id();
    target public.memberships;
    my_role text;
    my_school uuid;
begin
    select * into target from public.memberships m where m.id = p_membership for update;
    if target.id is null or target.role = 'guardian' then
        raise exception 'That staff member was not found.' using errcode = 'P0002';
    end if;
    my_role := public.require_admin(target.org_id);
    if target.user_id = me then
        raise exception 'You cannot change your own role or access.' using errcode = '42501';
    end if;
    if p_role is null or p_role not in ('district_admin', 'school_admin', 'sped_coordinator', 'case_manager',
                                        'service_provider', 'gen_ed_teacher', 'para') then
        raise exception 'Choose a staff role.' using errcode = '22023';
    end if;
    if p_status is null or p_status not in ('active', 'suspended') then
        raise exception 'Access is either active or suspended.' using errcode = '22023';
    end if;
    if p_school is not null and not exists (
        select 1 from public.schools s where s.id = p_school and s.org_id = target.org_id) then
        raise exception 'That school is not part of this workspace.' using errcode = '22023';
    end if;
    if p_role = 'school_admin' and p_school is null then
        raise exception 'A school admin needs a school.' using errcode = '22023';
    end if;
    if my_role = 'school_admin' then
        select m.school_id into my_school from public.memberships m where m.org_id = target.org_id and m.user_id = me;
        if target.role in ('district_admin', 'school_admin') or target.school_id is distinct from my_school
           or p_role in ('district_admin', 'school_admin') or p_school is distinct from my_school then
            raise exception 'School admins change only staff of their own school, to roles without admin rights.'
                using errcode = '42501';
        end if;
    end if;
    update public.memberships set role = p_role, school_id = p_school, status = p_status where id = p_membership;
end
$$;

revoke all on function public.check_school(), public.check_retention(), public.stamp_invite_revoked()
    from public, anon, authenticated, service_role;
revoke all on function public.is_district_admin(uuid), public.may_change_retention(uuid),
    public.may_manage_invite(uuid, text, uuid), public.is_personal_mail_domain(text), public.is_domain_name(text),
    public.require_admin(uuid), public.has_verified_factor(uuid) from public, anon;
grant execute on function public.is_district_admin(uuid), public.may_change_retention(uuid),
    public.may_manage_invite(uuid, text, uuid) to authenticated, service_role;
revoke all on function public.is_personal_mail_domain(text), public.is_domain_name(text), public.require_admin(uuid),
    public.has_verified_factor(uuid) from authenticated;
revoke all on function public.set_org_email_domains(uuid, text[]), public.admin_overview(uuid),
    public.list_org_staff(uuid), public.update_staff_membership(uuid, text, uuid, text) from public, anon;
grant execute on function public.set_org_email_domains(uuid, text[]), public.admin_overview(uuid),
    public.list_org_staff(uuid), public.update_staff_membership(uuid, text, uuid, text) to authenticated;
