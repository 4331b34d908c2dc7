-- Who reads whose name and membership. Until now every member of a workspace read every
-- member's profile and membership, so in a district each parent could list every other parent.
--   * Staff (every role but guardian) read the profiles and memberships of their workspace's
--     members, as the staff directory, the team card and the administration screens need.
--   * A family member reads their own profile and memberships, the profiles and memberships of
--     the workspace's staff, and the profiles (not the memberships) of the other family members
--     of the children they see (their own, while their access is not restricted). No other family.
-- Both policies go through one helper; a later feature that shows a family another name extends
-- the helper rather than adding a policy of its own.

-- Whether the caller may see the person: with a workspace, their membership of it; without
-- one, their profile, through any workspace the two share.
create or replace function public.can_see_member(p_user uuid, p_org uuid default null) returns boolean
language sql stable security definer set search_path = ''
as $$
  select p_user = (select auth.uid()) or exists (
    select 1 from public.memberships theirs
    where theirs.user_id = p_user and theirs.status = 'active'
      and (p_org is null or theirs.org_id = p_org)
      and public.has_workspace_access(theirs.org_id)
      and (public.active_role(theirs.org_id) <> 'guardian'
           or theirs.role <> 'guardian'
           or (p_org is null and exists (
                 select 1 from public.student_guardians mine
                 join public.student_guardians other on other.student_id = mine.student_id
                 join public.students s on s.id = mine.student_id
                 where mine.user_id = (select auth.uid()) and other.user_id = p_user
                   and s.org_id = theirs.org_id and public.is_student_guardian(s.id)))))
$$;

revoke all on function public.can_see_member(uuid, uuid) from public, anon;
grant execute on function public.can_see_member(uuid, uuid) to authenticated, service_role;

drop policy profiles_read_workspace_members on public.profiles;
create policy profiles_read_members on public.profiles
    for select to authenticated
    using (public.can_see_member(id));

drop policy memberships_read_workspace on public.memberships;
create policy memberships_read_members on public.memberships
    for select to authenticated
    using (status = 'active' and public.can_see_member(user_id, org_id));
