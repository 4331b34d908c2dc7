-- Remote procedures for the roster: creating classes and students, removing and restoring
-- students, families' join codes and access, photo consent. Like those of the workspace
-- procedures they run as their owner with an empty search path, so every permission is checked
-- here, explicitly, against the caller's id from the token. The log entries come from the
-- triggers of the previous migration.

-- A required text, trimmed, of 1 to p_max characters.
create or replace function public.clean_required_text(p_value text, p_max integer, p_what text) returns text
language plpgsql immutable set search_path = ''
as $$
declare
    cleaned text := trim(coalesce(p_value, ''));
begin
    if length(cleaned) < 1 or length(cleaned) > p_max then
        raise exception '% must be 1 to % characters.', p_what, p_max using errcode = '22023';
    end if;
    return cleaned;
end
$$;

-- An optional text, trimmed; empty means none.
create or replace function public.clean_optional_text(p_value text, p_max integer, p_what text) returns text
language plpgsql immutable set search_path = ''
as $$
declare
    cleaned text := nullif(trim(coalesce(p_value, '')), '');
begin
    if length(cleaned) > p_max then
        raise exception '% must be at most % characters.', p_what, p_max using errcode = '22023';
    end if;
    return cleaned;
end
$$;

-- A class of the workspace that is not archived, or an error naming the problem.
create or replace function public.checked_class(p_org uuid, p_class uuid) returns uuid
language plpgsql stable set search_path = ''
as $$
begin
    if not exists (select 1 from public.classes c
                   where c.id = p_class and c.org_id = p_org and c.archived_at is null) then
        raise exception 'That class is not part of this workspace.' using errcode = '22023';
    end if;
    return p_class;
end
$$;

-- A class, with its creator as the one who teaches it. Roles that may manage classes.
create or replace function public.create_class(p_org uuid, p_name text, p_school_year text,
                                               p_grade_band text default null)
returns uuid
language plpgsql security definer set search_path = ''
as $$
declare
    me uuid := public.caller_id();
    clean_name text := public.clean_required_text(p_name, 80, 'The class name');
    year text := trim(coalesce(p_school_year, ''));
    band text := public.clean_optional_text(p_grade_band, 40, 'The grade band');
    new_class uuid;
begin
    if not public.has_workspace_access(p_org)
       or coalesce(public.active_role(p_org), '') not in
          ('district_admin', 'school_admin', 'sped_coordinator', 'case_manager', 'gen_ed_teacher') then
        raise exception 'You cannot create classes in this workspace.' using errcode = '42501';
    end if;
    if year !~ '^[0-9]{4}-[0-9]{4}$'
       or split_part(year, '-', 2)::integer <> split_part(year, '-', 1)::integer + 1 then
        raise exception 'The school year must look like 2026-2027.' using errcode = '22023';
    end if;
    insert into public.classes (org_id, name, school_year, grade_band, created_by)
    values (p_org, clean_name, year, band, me)
    returning id into new_class;
    insert into public.class_staff (class_id, user_id) values (new_class, me);
    return new_class;
end
$$;

-- A student on the roster of staff who may manage it. The creator joins the student's team with
-- full access. With a class the student is enrolled in it; without one (the screen could not
-- create the first class) the student is simply added to the roster without a class.
create or replace function public.add_student(p_org uuid, p_first_name text, p_last_name text,
                                              p_class uuid default null, p_preferred_name text default null,
                                              p_grade text default null, p_media_consent text default 'unknown')
returns uuid
language plpgsql security definer set search_path = ''
as $$
declare
    me uuid := public.caller_id();
    consent text := coalesce(p_media_consent, 'unknown');
    new_student uuid;
begin
    if not public.has_workspace_access(p_org)
       or coalesce(public.active_role(p_org), '') not in ('sped_coordinator', 'case_manager') then
        raise exception 'Only staff who manage the roster can add students.' using errcode = '42501';
    end if;
    if consent not in ('granted', 'denied', 'unknown') then
        raise exception 'Photo consent must be granted, denied or unknown.' using errcode = '22023';
    end if;
    if p_class is not null then
        perform public.checked_class(p_org, p_class);
    end if;
    insert into public.students (org_id, first_name, last_name, preferred_name, grade, media_consent, created_by)
    values (p_org,
            public.clean_required_text(p_first_name, 60, 'The first name'),
            public.clean_required_text(p_last_name, 60, 'The last name'),
            public.clean_optional_text(p_preferred_name, 60, 'The preferred name'),
            public.clean_optional_text(p_grade, 20, 'The grade'),
            consent, me)
    returning id into new_student;
    insert into public.student_team (student_id, user_id, scope) values (new_student, me, 'full');
    if p_class is not null then
        insert into public.class_enrollments (class_id, student_id) values (p_class, new_student);
    end if;
    return new_student;
end
$$;

-- Removing a student from the roster (full-access team members) and restoring one (staff who
-- manage the roster and can see the removed student). The record and its enrolments are kept.
create or replace function public.set_student_archived(p_student uuid, p_archived boolean)
returns void
language plpgsql security definer set search_path = ''
as $$
declare
    me uuid := public.caller_id();
    student public.students;
begin
    if p_archived is null then
        raise exception 'Say whether to remove or restore the student.' using errcode = '22023';
    end if;
    select * into student from public.students s where s.id = p_student for update;
    if student.id is null or not public.can_see_student(p_student) then
        raise exception 'This student is not available.' using errcode = '42501';
    end if;
    if p_archived then
        if public.student_scope(p_student) is distinct from 'full' then
            raise exception 'Only full-access team members can remove a student from the roster.'
                using errcode = '42501';
        end if;
        update public.students set archived_at = now() where id = p_student and archived_at is null;
    else
        if coalesce(public.role_for_student(p_student), '') not in ('sped_coordinator', 'case_manager') then
            raise exception 'Only staff who manage the roster can restore a student.' using errcode = '42501';
        end if;
        update public.students set archived_at = null where id = p_student and archived_at is not null;
    end if;
end
$$;

-- Disconnecting a family member from a student (full-access team members). A family member whose
-- access is restricted stays connected, restricted: removing them would let them join again with
-- a new code, which the restriction exists to prevent.
create or replace function public.remove_guardian(p_student uuid, p_user uuid)
returns void
language plpgsql security definer set search_path = ''
as $$
declare
    me uuid := public.caller_id();
    link public.student_guardians;
begin
    if not public.can_see_student(p_student) or public.student_scope(p_student) is distinct from 'full' then
        raise exception 'Only full-access team members can remove a family member.' using errcode = '42501';
    end if;
    select * into link from public.student_guardians g
    where g.student_id = p_student and g.user_id = p_user for update;
    if link.user_id is null then
        raise exception 'That family member is not connected to this student.' using errcode = 'P0002';
    end if;
    if link.access_restricted then
        raise exception 'This family member''s access is restricted. Keep it restricted so they cannot join again.'
            using errcode = 'P0001';
    end if;
    delete from public.student_guardians g where g.student_id = p_student and g.user_id = p_user;
end
$$;

-- Photo consent: a family member for their own child while their access is not restricted, or
-- staff who manage the roster and see the student.
create or replace function public.set_media_consent(p_student uuid, p_consent text)
returns void
language plpgsql security definer set search_path = ''
as $$
declare
    me uuid := public.caller_id();
begin
    if p_consent is null or p_consent not in ('granted', 'denied', 'unknown') then
        raise exception 'Photo consent must be granted, denied or unknown.' using errcode = '22023';
    end if;
    if not (public.is_student_guardian(p_student)
            or (public.student_scope(p_student) is not null
                and public.role_for_student(p_student) in ('sped_coordinator', 'case_manager')
                and exists (select 1 from public.students s where s.id = p_student and s.archived_at is null))) then
        raise exception 'You cannot change photo consent for this student.' using errcode = '42501';
    end if;
    update public.students set media_consent = p_consent where id = p_student;
end
$$;

-- A join code. A family code may be for one student (only staff who manage the roster and see
-- that student) or a class of the workspace; otherwise the rules of may_invite apply. Staff codes
-- are tied to an e-mail address, which this procedure does not take: they are made by the staff
-- invitation, never here.
create or replace function public.create_invite(p_org uuid, p_role text, p_student uuid default null,
                                                p_class uuid default null, p_relationship text default null)
returns table (code text, expires_at timestamptz)
language plpgsql security definer set search_path = ''
as $$
declare
    me uuid := public.caller_id();
    kin text := lower(public.clean_optional_text(p_relationship, 40, 'The relationship'));
begin
    if p_role is null or p_role not in ('district_admin', 'school_admin', 'sped_coordinator', 'case_manager',
                                        'service_provider', 'gen_ed_teacher', 'para', 'guardian') then
        raise exception 'Unknown role.' using errcode = '22023';
    end if;
    if p_role <> 'guardian' then
        if not public.may_invite(p_org, p_role) then
            raise exception 'You cannot invite someone with that role.' using errcode = '42501';
        end if;
        raise exception 'Staff are invited by e-mail address from the Staff screen.' using errcode = '22023';
    end if;
    if p_student is not null then
        if not exists (select 1 from public.students s
                       where s.id = p_student and s.org_id = p_org and s.archived_at is null)
           or not public.can_see_student(p_student)
           or public.active_role(p_org) not in ('sped_coordinator', 'case_manager') then
            raise exception 'Only staff who manage the roster and work with this student can invite their family.'
                using errcode = '42501';
        end if;
        kin := coalesce(kin, 'parent');
    elsif not public.may_invite(p_org, 'guardian') then
        raise exception 'You cannot invite families to this workspace.' using errcode = '42501';
    end if;
    if p_class is not null then
        perform public.checked_class(p_org, p_class);
    end if;
    return query
    insert into public.invites as i (org_id, role, student_id, class_id, relationship, created_by)
    values (p_org, 'guardian', p_student, p_class, kin, me)
    returning i.code, i.expires_at;
end
$$;

revoke all on function public.clean_required_text(text, integer, text),
    public.clean_optional_text(text, integer, text), public.checked_class(uuid, uuid)
    from public, anon, authenticated, service_role;
revoke all on function public.create_class(uuid, text, text, text),
    public.add_student(uuid, text, text, uuid, text, text, text),
    public.set_student_archived(uuid, boolean), public.remove_guardian(uuid, uuid),
    public.set_media_consent(uuid, text), public.create_invite(uuid, text, uuid, uuid, text)
    from public, anon;
grant execute on function public.create_class(uuid, text, text, text),
    public.add_student(uuid, text, text, uuid, text, text, text),
    public.set_student_archived(uuid, boolean), public.remove_guardian(uuid, uuid),
    public.set_media_consent(uuid, text), public.create_invite(uuid, text, uuid, uuid, text)
    to authenticated;
