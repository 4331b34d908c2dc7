-- Students and classes: the roster, who teaches which class, the families connected to each
-- student and each student's team of staff with the scope of what they see.
--
-- Who sees a student (whole rows, so `select=*` keeps working):
--   * a special-education coordinator: every student of the workspace;
--   * other staff who may view students: only the students on whose team they are;
--   * a family member: only their own child, while their access is not restricted;
--   * administrators: no student records at all, even when they are put on a team (they hold no
--     right to view students);
--   * a removed (archived) student: nobody on the roster side and no family; staff who manage
--     the roster and could see the student still read it, to list and restore it.
-- Everything goes through has_workspace_access, so a workspace that requires two-step sign-in
-- hides its students from staff whose session has not reached aal2.

create table public.classes (
    id uuid primary key default gen_random_uuid(),
    org_id uuid not null references public.organizations (id) on delete cascade,
    name text not null check (name = trim(name) and length(name) between 1 and 80),
    school_year text not null check (
        school_year ~ '^[0-9]{4}-[0-9]{4}$'
        and split_part(school_year, '-', 2)::integer = split_part(school_year, '-', 1)::integer + 1),
    grade_band text check (grade_band = trim(grade_band) and length(grade_band) between 1 and 40),
    archived_at timestamptz,
    created_at timestamptz not null default now(),
    -- Not a profile reference: an embed of `profiles` from a class must stay unambiguous.
    created_by uuid references auth.users (id) on delete set null
);
create index classes_org_id_idx on public.classes (org_id);

-- The staff who teach a class ("classes you teach", "staff of that class").
create table public.class_staff (
    class_id uuid not null references public.classes (id) on delete cascade,
    user_id uuid not null references public.profiles (id) on delete cascade,
    created_at timestamptz not null default now(),
    primary key (class_id, user_id)
);
create index class_staff_user_idx on public.class_staff (user_id);

create table public.students (
    id uuid primary key default gen_random_uuid(),
    org_id uuid not null references public.organizations (id) on delete cascade,
    first_name text not null check (first_name = trim(first_name) and length(first_name) between 1 and 60),
    last_name text not null check (last_name = trim(last_name) and length(last_name) between 1 and 60),
    preferred_name text check (preferred_name = trim(preferred_name) and length(preferred_name) between 1 and 60),
    grade text check (grade = trim(grade) and length(grade) between 1 and 20),
    media_consent text not null default 'unknown' check (media_consent in ('granted', 'denied', 'unknown')),
    archived_at timestamptz,
    created_at timestamptz not null default now(),
    created_by uuid references auth.users (id) on delete set null
);
create index students_org_id_idx on public.students (org_id);

create table public.class_enrollments (
    class_id uuid not null references public.classes (id) on delete cascade,
    student_id uuid not null references public.students (id) on delete cascade,
    created_at timestamptz not null default now(),
    primary key (class_id, student_id)
);
create index class_enrollments_student_idx on public.class_enrollments (student_id);

create table public.student_guardians (
    student_id uuid not null references public.students (id) on delete cascade,
    user_id uuid not null references public.profiles (id) on delete cascade,
    relationship text not null default 'parent' check (length(relationship) between 1 and 40),
    access_restricted boolean not null default false,
    created_at timestamptz not null default now(),
    primary key (student_id, user_id)
);
create index student_guardians_user_idx on public.student_guardians (user_id);

create table public.student_team (
    student_id uuid not null references public.students (id) on delete cascade,
    user_id uuid not null references public.profiles (id) on delete cascade,
    scope text not null check (scope in ('full', 'services', 'accommodations')),
    -- Set by the database from the token; not a profile reference, so that `profiles(full_name)`
    -- from a team row names the member without ambiguity.
    added_by uuid references auth.users (id) on delete set null,
    created_at timestamptz not null default now(),
    primary key (student_id, user_id)
);
create index student_team_user_idx on public.student_team (user_id);

alter table public.invites
    add column student_id uuid references public.students (id) on delete cascade,
    add column class_id uuid references public.classes (id) on delete cascade,
    add column relationship text check (relationship is null or length(relationship) between 1 and 40),
    add constraint invites_student_codes_for_families check (
        role = 'guardian' or (student_id is null and class_id is null));

-- Helpers. Like those of the identity migration they are security definer so that policies can
-- read the tables they guard without recursing, and each reveals only the caller's own facts.

-- The caller's scope on a student's record: 'full' for a coordinator of the workspace, the scope
-- of the caller's team row for the other staff who may view students, else null (no access).
-- Later features key their policies on it, so it ignores whether the student is archived.
create or replace function public.student_scope(p_student uuid) returns text
language sql stable security definer set search_path = ''
as $$
  select case
    when not public.has_workspace_access(s.org_id) then null
    when public.active_role(s.org_id) = 'sped_coordinator' then 'full'
    when public.active_role(s.org_id) in ('case_manager', 'service_provider', 'gen_ed_teacher', 'para') then
      (select t.scope from public.student_team t
       where t.student_id = s.id and t.user_id = (select auth.uid()))
  end
  from public.students s where s.id = p_student
$$;

-- Whether the caller is a family member of an active student with access not restricted.
create or replace function public.is_student_guardian(p_student uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select exists (
    select 1 from public.students s
    join public.student_guardians g on g.student_id = s.id
    where s.id = p_student and s.archived_at is null
      and g.user_id = (select auth.uid()) and not g.access_restricted
      and public.has_workspace_access(s.org_id))
$$;

-- Whether the caller may read the student's row (the rules at the top of this file).
create or replace function public.can_see_student(p_student uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select coalesce((
    select case
      when public.student_scope(s.id) is not null then
        s.archived_at is null or public.active_role(s.org_id) in ('sped_coordinator', 'case_manager')
      else public.is_student_guardian(s.id)
    end
    from public.students s where s.id = p_student), false)
$$;

-- Whether the caller teaches the class, as active staff of its workspace.
create or replace function public.is_class_staff(p_class uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select exists (
    select 1 from public.classes c
    join public.class_staff cs on cs.class_id = c.id and cs.user_id = (select auth.uid())
    where c.id = p_class and public.has_workspace_access(c.org_id)
      and public.active_role(c.org_id) <> 'guardian')
$$;

-- Staff of a workspace read all of its classes; a family member the classes of their own child.
create or replace function public.can_see_class(p_class uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select exists (
    select 1 from public.classes c
    where c.id = p_class and public.has_workspace_access(c.org_id)
      and (public.active_role(c.org_id) <> 'guardian'
           or exists (select 1 from public.class_enrollments e
                      where e.class_id = c.id and public.is_student_guardian(e.student_id))))
$$;

-- An enrolment of an active student, read by those who see the student and by the staff of the
-- class (so that a class's count is right for its teachers).
create or replace function public.can_see_enrollment(p_class uuid, p_student uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select exists (select 1 from public.students s where s.id = p_student and s.archived_at is null)
     and (public.can_see_student(p_student) or public.is_class_staff(p_class))
$$;

-- Whether a user is active staff of the student's workspace (a team may hold only staff).
create or replace function public.is_active_staff_of_student_org(p_student uuid, p_user uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select exists (
    select 1 from public.students s
    join public.memberships m on m.org_id = s.org_id
    where s.id = p_student and m.user_id = p_user and m.status = 'active' and m.role <> 'guardian'
      and public.has_workspace_access(s.org_id))
$$;

-- The caller's role in the workspace a student belongs to.
create or replace function public.role_for_student(p_student uuid) returns text
language sql stable security definer set search_path = ''
as $$
  select public.active_role(s.org_id) from public.students s where s.id = p_student
$$;

alter table public.classes enable row level security;
alter table public.class_staff enable row level security;
alter table public.students enable row level security;
alter table public.class_enrollments enable row level security;
alter table public.student_guardians enable row level security;
alter table public.student_team enable row level security;

create policy classes_read on public.classes
    for select to authenticated
    using (public.can_see_class(id));

create policy class_staff_read on public.class_staff
    for select to authenticated
    using (exists (select 1 from public.classes c
                   where c.id = class_id and public.has_workspace_access(c.org_id)
                     and public.active_role(c.org_id) <> 'guardian'));

create policy students_read on public.students
    for select to authenticated
    using (public.can_see_student(id));

create policy class_enrollments_read on public.class_enrollments
    for select to authenticated
    using (public.can_see_enrollment(class_id, student_id));

-- Taking a student out of a class: the staff of that class, and the workspace's coordinators,
-- who have full access to every student and are offered the action on the record screen.
create policy class_enrollments_delete on public.class_enrollments
    for delete to authenticated
    using (public.is_class_staff(class_id)
           or (public.student_scope(student_id) = 'full'
               and public.role_for_student(student_id) = 'sped_coordinator'));

create policy student_guardians_read on public.student_guardians
    for select to authenticated
    using (public.can_see_student(student_id));

-- Restricting or restoring a family member's access. Only access_restricted is granted for
-- update, and nobody changes their own row, so a guardian can never lift their own restriction.
create policy student_guardians_restrict on public.student_guardians
    for update to authenticated
    using (user_id <> (select auth.uid()) and public.can_see_student(student_id)
           and public.role_for_student(student_id)
               in ('case_manager', 'sped_coordinator', 'school_admin', 'district_admin'))
    with check (user_id <> (select auth.uid()) and public.can_see_student(student_id)
                and public.role_for_student(student_id)
                    in ('case_manager', 'sped_coordinator', 'school_admin', 'district_admin'));

create policy student_team_read on public.student_team
    for select to authenticated
    using (public.can_see_student(student_id));

-- Adding a colleague: only full-access members of an active student, and only active staff of
-- the student's own workspace. The scope values are the table's check; a second row for the
-- same person is refused by the primary key.
create policy student_team_add on public.student_team
    for insert to authenticated
    with check (public.student_scope(student_id) = 'full'
                and public.can_see_student(student_id)
                and public.is_active_staff_of_student_org(student_id, user_id));

create or replace function public.set_team_added_by() returns trigger
language plpgsql set search_path = ''
as $$
begin
    new.added_by := coalesce((select auth.uid()), new.added_by);
    return new;
end
$$;

create trigger student_team_set_added_by
    before insert on public.student_team
    for each row execute function public.set_team_added_by();

-- Log entries for the student tables: the operation in lower case, the row's keys (never names,
-- since administrators read the log but see no student records) and, for an update, the changed
-- columns. A change of photo consent alone is its own kind of entry. Rows removed together with
-- their workspace have no workspace left to log under and are skipped.
create or replace function public.record_student_audit() returns trigger
language plpgsql security definer set search_path = ''
as $$
declare
    row_now jsonb := case when tg_op = 'DELETE' then to_jsonb(old) else to_jsonb(new) end;
    row_before jsonb := case when tg_op = 'UPDATE' then to_jsonb(old) end;
    changed text[];
    entity text := tg_table_name;
    details jsonb;
    workspace uuid;
begin
    if tg_op = 'UPDATE' then
        select array_agg(k order by k) into changed
        from jsonb_object_keys(row_now) k
        where row_now -> k is distinct from row_before -> k;
        -- A classroom moved into a school is logged once, as its move, not once per row.
        if changed is null or changed = array['org_id'] then
            return null;
        end if;
        if tg_table_name = 'students' and changed = array['media_consent'] then
            entity := 'media_consent';
        end if;
    end if;
    details := jsonb_strip_nulls(jsonb_build_object(
        'id', row_now -> 'id', 'student_id', row_now -> 'student_id', 'class_id', row_now -> 'class_id',
        'user_id', row_now -> 'user_id', 'scope', row_now -> 'scope',
        'relationship', row_now -> 'relationship', 'access_restricted', row_now -> 'access_restricted',
        'media_consent', case when entity = 'media_consent' then row_now -> 'media_consent' end,
        'changed', to_jsonb(changed)));
    workspace := coalesce(
        (row_now ->> 'org_id')::uuid,
        (select s.org_id from public.students s where s.id = (row_now ->> 'student_id')::uuid),
        (select c.org_id from public.classes c where c.id = (row_now ->> 'class_id')::uuid));
    if workspace is null then
        return null;
    end if;
    insert into public.audit_log (org_id, actor_id, action, entity_type, metadata)
    values (workspace, (select auth.uid()), lower(tg_op), entity, details);
    return null;
end
$$;

create trigger classes_audit after insert or update on public.classes
    for each row execute function public.record_student_audit();
create trigger students_audit after insert or update or delete on public.students
    for each row execute function public.record_student_audit();
create trigger class_enrollments_audit after insert or delete on public.class_enrollments
    for each row execute function public.record_student_audit();
create trigger student_guardians_audit after insert or update or delete on public.student_guardians
    for each row execute function public.record_student_audit();
create trigger student_team_audit after insert or update or delete on public.student_team
    for each row execute function public.record_student_audit();

-- Rights: reads through the policies above; the only direct writes are the three the screens
-- make (restrict a family member, add a colleague to a team, take a student out of a class).
-- Everything else goes through the procedures of the next migration.
revoke all on public.classes, public.class_staff, public.students, public.class_enrollments,
    public.student_guardians, public.student_team from anon, authenticated, service_role;
grant select on public.classes, public.class_staff, public.students, public.class_enrollments,
    public.student_guardians, public.student_team to authenticated;
grant update (access_restricted) on public.student_guardians to authenticated;
grant insert (student_id, user_id, scope) on public.student_team to authenticated;
grant delete on public.class_enrollments to authenticated;
grant all on public.classes, public.class_staff, public.students, public.class_enrollments,
    public.student_guardians, public.student_team to service_role;

revoke all on function public.student_scope(uuid), public.is_student_guardian(uuid),
    public.can_see_student(uuid), public.is_class_staff(uuid), public.can_see_class(uuid),
    public.can_see_enrollment(uuid, uuid), public.is_active_staff_of_student_org(uuid, uuid),
    public.role_for_student(uuid)
    from public, anon;
grant execute on function public.student_scope(uuid), public.is_student_guardian(uuid),
    public.can_see_student(uuid), public.is_class_staff(uuid), public.can_see_class(uuid),
    public.can_see_enrollment(uuid, uuid), public.is_active_staff_of_student_org(uuid, uuid),
    public.role_for_student(uuid)
    to authenticated, service_role;
revoke all on function public.set_team_added_by(), public.record_student_audit()
    from public, anon, authenticated, service_role;
