-- Reading conversations, their members and their messages checked each row with
-- can_read_conversation, whose workspace-access and role checks cost most of a millisecond per
-- call: the list of a member of 200 conversations (one row, its members and its newest message
-- each) spent most of its time there. The policies now ask once per statement for the set of
-- conversations the caller may read, with the workspace checks made once per workspace and the
-- family check once per student. The rule is can_read_conversation's, unchanged.
create or replace function public.readable_conversations() returns setof uuid
language sql stable security definer set search_path = ''
as $$
  with mine as (
      select c.id, c.org_id, c.student_id
      from public.conversation_members m
      join public.conversations c on c.id = m.conversation_id
      where m.user_id = (select auth.uid())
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
     or (w.role is distinct from 'guardian' and coalesce(s.active, false))
$$;

revoke all on function public.readable_conversations() from public, anon;
grant execute on function public.readable_conversations() to authenticated, service_role;

drop policy conversations_read on public.conversations;
create policy conversations_read on public.conversations
    for select to authenticated
    using (id in (select public.readable_conversations()));

drop policy conversation_members_read on public.conversation_members;
create policy conversation_members_read on public.conversation_members
    for select to authenticated
    using (conversation_id in (select public.readable_conversations()));

drop policy messages_read on public.messages;
create policy messages_read on public.messages
    for select to authenticated
    using (conversation_id in (select public.readable_conversations()));
