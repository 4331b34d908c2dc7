-- The change feed asks, for every subscriber a new message matches (a school's desktop channels:
-- hundreds), whether that subscriber may read the one row. Under the policies of 0045 each such
-- question worked out the subscriber's whole set of readable conversations (workspace access,
-- role and guardianship, through helpers planned anew on every call) and, on a desktop channel,
-- planned the quiet-hours check and looked up the subscriber's role before their settings: most
-- of a millisecond per subscriber, although nearly all of them are not members of the
-- conversation at all.
--
-- The policies now first ask whether the row's conversation is one the caller is a member of (an
-- index look-up, once per statement); readable_conversations(), which only ever names
-- conversations the caller is a member of, still decides every row that passes, so exactly the
-- same rows are readable. Both are sets hashed once per statement, which leaves the plans of
-- the list and the conversation screen as they were (a conversation's newest messages by its
-- index). readable_conversations() keeps its rule and keeps its plan between calls, and returns
-- at once for a caller who is in no conversation. The quiet-hours check keeps its rule and its
-- plan too, and reads the caller's settings before asking for their role, which only a quiet
-- caller needs.

-- The conversations the caller is a member of, whether or not they may read them now.
create or replace function public.my_conversations() returns setof uuid
language plpgsql stable security definer set search_path = '' rows 20
as $$
begin
    return query
    select m.conversation_id from public.conversation_members m where m.user_id = (select auth.uid());
end
$$;

revoke all on function public.my_conversations() from public, anon;
grant execute on function public.my_conversations() to authenticated, service_role;

-- The rule of 0045, unchanged.
create or replace function public.readable_conversations() returns setof uuid
language plpgsql stable security definer set search_path = ''
as $$
declare
    me constant uuid := (select auth.uid());
begin
    if me is null or not exists (select 1 from public.conversation_members m where m.user_id = me) then
        return;
    end if;
    return query
    with mine as (
        select c.id, c.org_id, c.student_id
        from public.conversation_members m
        join public.conversations c on c.id = m.conversation_id
        where m.user_id = me
    ), orgs as materialized (
        select distinct org_id from mine
    ), workspaces as materialized (
        -- In the select list of a materialized set, so the checks run once per workspace (a filter
        -- here would be pushed down to every conversation).
        select o.org_id, public.has_workspace_access(o.org_id) as access, public.active_role(o.org_id) as role
        from orgs o
    ), student_ids as materialized (
        select distinct student_id from mine where student_id is not null
    ), students as materialized (
        select x.student_id,
               public.is_student_guardian(x.student_id) as guardian,
               exists (select 1 from public.students s where s.id = x.student_id and s.archived_at is null) as active
        from student_ids x
    )
    select mine.id
    from mine
    join workspaces w on w.org_id = mine.org_id and w.access
    left join students s on s.student_id = mine.student_id
    where mine.student_id is null
       or (w.role = 'guardian' and coalesce(s.guardian, false))
       or (w.role is distinct from 'guardian' and coalesce(s.active, false));
end
$$;

-- Staff of the workspace in their quiet time now (the rule of 0041, settings read first).
create or replace function public.caller_is_quiet(p_org uuid) returns boolean
language plpgsql stable security definer set search_path = ''
as $$
declare
    settings jsonb;
begin
    select p.quiet_hours into settings from public.profiles p where p.id = (select auth.uid());
    if not found or not coalesce(public.is_quiet_at(settings, now()), false) then
        return false;
    end if;
    return coalesce(public.active_role(p_org) <> 'guardian', false);
end
$$;

-- The rule of 0041, unchanged.
create or replace function public.notifies_caller(p_org uuid, p_urgent boolean) returns boolean
language plpgsql stable set search_path = ''
as $$
begin
    return public.realtime_topic() !~ '^(realtime:)?desktop-notify:'
        or coalesce(p_urgent, false)
        or not public.caller_is_quiet(p_org);
end
$$;

drop policy conversations_read on public.conversations;
create policy conversations_read on public.conversations
    for select to authenticated
    using (id in (select public.my_conversations())
           and id in (select public.readable_conversations()));

drop policy conversation_members_read on public.conversation_members;
create policy conversation_members_read on public.conversation_members
    for select to authenticated
    using (conversation_id in (select public.my_conversations())
           and conversation_id in (select public.readable_conversations()));

drop policy messages_read on public.messages;
create policy messages_read on public.messages
    for select to authenticated
    using (conversation_id in (select public.my_conversations())
           and conversation_id in (select public.readable_conversations()));
