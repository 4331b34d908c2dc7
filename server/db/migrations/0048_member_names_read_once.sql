-- Names are read beside nearly everything (a conversation's members, a post's author, a team),
-- and each profile row asked can_see_member on its own: a workspace-access check and a role
-- look-up through helpers planned anew on every call, most of a millisecond per row. The
-- conversation list of a member of 200 conversations spent more time on its 400 names than on
-- everything else.
--
-- The read policy now first accepts, from a set worked out once per statement, the members of
-- the workspaces where the caller is active staff with access: the staff branch of
-- can_see_member, which accepts exactly those. Every other row is still decided by
-- can_see_member itself, so the same profiles are readable, and a feature that extends the
-- helper still extends what families see.

-- The active members of every workspace where the caller is active staff and has access.
create or replace function public.staff_visible_member_ids() returns setof uuid
language plpgsql stable security definer set search_path = '' rows 100
as $$
declare
    me constant uuid := (select auth.uid());
begin
    return query
    with workspaces as materialized (
        -- In the select list of a materialized set, so the check runs once per workspace.
        select m.org_id, public.has_workspace_access(m.org_id) as access
        from public.memberships m
        where m.user_id = me and m.status = 'active' and m.role <> 'guardian'
    )
    select theirs.user_id
    from public.memberships theirs
    join workspaces w on w.org_id = theirs.org_id and w.access
    where theirs.status = 'active';
end
$$;

revoke all on function public.staff_visible_member_ids() from public, anon;
grant execute on function public.staff_visible_member_ids() to authenticated, service_role;

drop policy profiles_read_members on public.profiles;
create policy profiles_read_members on public.profiles
    for select to authenticated
    using (id in (select public.staff_visible_member_ids()) or public.can_see_member(id));
