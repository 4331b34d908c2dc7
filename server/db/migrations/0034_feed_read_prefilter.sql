-- The feed reads a workspace's newest posts and keeps those the caller may read. `can_read_post`
-- answers for one post at a time, so in a district of thousands of posts a family member's feed
-- ran it on post after post of other classes until fifty passed (seconds per load). The read
-- policy now first narrows, with sets worked out once per statement, to the posts the caller
-- could read at all: their own, those of workspaces where they are staff, and those of classes
-- where a child they guard is enrolled. `can_read_post` still decides each of those.

-- Workspaces where the caller has an active staff membership.
create or replace function public.my_staff_workspaces() returns uuid[]
language sql stable security definer set search_path = ''
as $$
  select coalesce(array_agg(m.org_id), '{}')
  from public.memberships m
  where m.user_id = (select auth.uid()) and m.status = 'active' and m.role <> 'guardian'
$$;

-- Classes in which a child the caller is a guardian of is enrolled.
create or replace function public.my_children_classes() returns uuid[]
language sql stable security definer set search_path = ''
as $$
  select coalesce(array_agg(distinct e.class_id), '{}')
  from public.student_guardians g
  join public.class_enrollments e on e.student_id = g.student_id
  where g.user_id = (select auth.uid())
$$;

revoke all on function public.my_staff_workspaces(), public.my_children_classes() from public, anon;
grant execute on function public.my_staff_workspaces(), public.my_children_classes() to authenticated, service_role;

drop policy posts_read on public.posts;
create policy posts_read on public.posts
    for select to authenticated
    using ((author_id = (select auth.uid())
            or org_id = any ((select public.my_staff_workspaces())::uuid[])
            or class_id = any ((select public.my_children_classes())::uuid[]))
           and public.can_read_post(id));
