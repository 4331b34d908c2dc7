-- Redeeming a family's join code for a student connects the family member to that student, and
-- moving a classroom into a school takes its classes and students along. Both procedures are
-- replaced whole; everything they did before is unchanged.

-- Redeems a join code. Answers the joined workspace's id, or null for a code that is unknown,
-- used, expired, revoked or not meant for the caller, without saying which. Because a code can
-- open a child's information, failed attempts are limited per user.
-- A family code for a student connects the caller to that student, also when the caller is
-- already in the workspace (a parent of a second child). A family member whose access to that
-- student was restricted stays restricted: the connection that exists is kept as it is.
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
    if existing_status is null then
        insert into public.memberships (org_id, user_id, role, school_id)
        values (invite.org_id, me, invite.role, invite.school_id);
    end if;
    if invite.student_id is not null then
        insert into public.student_guardians (student_id, user_id, relationship)
        values (invite.student_id, me, coalesce(invite.relationship, 'parent'))
        on conflict (student_id, user_id) do nothing;
    end if;
    -- Someone already in the workspace keeps their membership and, unless the code connects them
    -- to a student, leaves the code unused.
    if existing_status is null or invite.student_id is not null then
        update public.invites set accepted_at = now(), accepted_by = me where id = invite.id;
    end if;
    return invite.org_id;
end
$$;

-- Moves a teacher's own classroom into a workspace they joined as staff, then removes the empty
-- classroom. Everything the classroom owns moves: its memberships, schools, classes (with who
-- teaches them and their enrolments) and students (with their families and teams). Every later
-- migration that adds a workspace-owned table must add that table here.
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
    -- Teaching staff, enrolments, families and teams hang off the classes and students, so they
    -- move with them.
    update public.classes set org_id = p_target_org where org_id = p_personal_org;
    update public.students set org_id = p_target_org where org_id = p_personal_org;

    insert into public.audit_log (org_id, actor_id, action, entity_type, metadata)
    values (p_target_org, me, 'move_in', 'organizations',
            jsonb_build_object('from', p_personal_org, 'name', classroom.name));
    delete from public.organizations where id = p_personal_org;
end
$$;
