-- The administration reads, counted in one pass over each table instead of a lookup per row: at
-- the size of a district (500 staff, 250 classes, 5,000 students) the lookups per student (their
-- earliest class, searched among all classes each time), per class (its creator's school) and per
-- staff member (a function call for the second step) took hundreds of milliseconds. The rules are
-- unchanged: each active class counts toward its creator's school and each active student toward
-- the school of their earliest active class, so every one counts once; in a workspace with a
-- single school, everything counts toward it.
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
        select coalesce(only_school, m.school_id) as school,
               m.user_id in (select f.user_id from auth.mfa_factors f where f.status = 'verified') as mfa
        from public.memberships m
        where m.org_id = p_org and m.status = 'active' and m.role <> 'guardian'
    ), class_school as (
        -- `rank` orders the classes by age, so a student's earliest class is their lowest rank.
        select c.id, row_number() over (order by c.created_at, c.id) as rank,
               coalesce(only_school, creator.school_id) as school
        from public.classes c
        left join public.memberships creator on creator.org_id = p_org and creator.user_id = c.created_by
        where c.org_id = p_org and c.archived_at is null
    ), first_class as (
        select e.student_id, min(cs.rank) as rank
        from public.class_enrollments e join class_school cs on cs.id = e.class_id
        group by e.student_id
    ), student_school as (
        select coalesce(only_school, cs.school) as school
        from public.students st
        left join first_class fc on fc.student_id = st.id
        left join class_school cs on cs.rank = fc.rank
        where st.org_id = p_org and st.archived_at is null
    ), invites as (
        select coalesce(only_school, i.school_id) as school
        from public.invites i
        where i.org_id = p_org and i.role <> 'guardian' and i.accepted_at is null and i.revoked_at is null
          and i.expires_at > now()
    ), counts as (
        select x.school, count(*) as staff, count(*) filter (where x.mfa) as mfa, 0 as classes, 0 as students,
               0 as invites
        from staff x group by x.school
        union all
        select x.school, 0, 0, count(*), 0, 0 from class_school x group by x.school
        union all
        select x.school, 0, 0, 0, count(*), 0 from student_school x group by x.school
        union all
        select x.school, 0, 0, 0, 0, count(*) from invites x group by x.school
    ), totals as (
        select k.school, sum(k.staff) as staff, sum(k.mfa) as mfa, sum(k.classes) as classes,
               sum(k.students) as students, sum(k.invites) as invites
        from counts k group by k.school
    ), places as (
        select s.id, s.name from public.schools s where s.org_id = p_org
        union all
        select null, 'Not assigned to a school' where exists (select 1 from totals t where t.school is null)
    )
    select p.id, p.name, coalesce(t.staff, 0)::integer, coalesce(t.mfa, 0)::integer,
           coalesce(t.classes, 0)::integer, coalesce(t.students, 0)::integer, coalesce(t.invites, 0)::integer
    from places p left join totals t on t.school is not distinct from p.id
    order by p.id is null, p.name;
end
$$;

-- The staff list reads who has a verified second step in one pass too, instead of a function
-- call per member.
create or replace function public.list_org_staff(p_org uuid)
returns table (membership_id uuid, user_id uuid, full_name text, email text, role text, school_id uuid,
               status text, last_sign_in_at timestamptz, mfa_enabled boolean)
language plpgsql stable security definer set search_path = ''
as $$
begin
    perform public.require_admin(p_org);
    return query
    select m.id, m.user_id, coalesce(p.full_name, ''), u.email, m.role, m.school_id, m.status,
           u.last_sign_in_at, m.user_id in (select f.user_id from auth.mfa_factors f where f.status = 'verified')
    from public.memberships m
    join auth.users u on u.id = m.user_id
    left join public.profiles p on p.id = m.user_id
    where m.org_id = p_org and m.role <> 'guardian'
    order by lower(coalesce(nullif(p.full_name, ''), u.email)), m.id;
end
$$;
