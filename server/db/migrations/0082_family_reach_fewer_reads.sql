-- Family reach for a whole workspace reads far fewer rows per student: the newest message from
-- the family in each conversation comes from an index of counting messages by conversation and
-- sender, and the latest seen post from each family member's seen records read newest first,
-- stopping at the first that reaches the student, instead of gathering all the student's class
-- posts and every seen record of the family to take the latest. What counts is unchanged.
create index messages_counting_sender_idx on public.messages (conversation_id, sender_id, created_at)
    where deleted_at is null and not is_auto_reply;
create index post_seen_user_seen_idx on public.post_seen (user_id, seen_at desc);

create or replace function public.family_reach(p_org uuid)
returns table (
    student_id uuid, first_name text, preferred_name text, last_name text,
    family_members integer, last_seen_update timestamptz,
    last_message_from_family timestamptz, last_message_to_family timestamptz,
    last_positive_note timestamptz, positive_notes integer)
language plpgsql stable security definer set search_path = ''
set jit = off set random_page_cost = 1.1 set max_parallel_workers_per_gather = 0
as $$
#variable_conflict use_column
declare
    me uuid := (select auth.uid());
    role text := app_private.reach_role(p_org);
    year_start timestamptz := app_private.school_year_start(p_org);
begin
    if role in ('district_admin', 'school_admin') then
        return;
    end if;
    return query
    -- Every student of the workspace for a coordinator; for everyone else the students of their
    -- teams, found through their own team rows.
    with mine as (
        select s.id, s.first_name, s.preferred_name, s.last_name
        from public.students s
        where role = 'sped_coordinator' and s.org_id = p_org and s.archived_at is null
        union all
        select s.id, s.first_name, s.preferred_name, s.last_name
        from public.students s
        where role <> 'sped_coordinator'
          and s.id = any (array(select t.student_id from public.student_team t where t.user_id = me))
          and s.org_id = p_org and s.archived_at is null
    )
    select mine.id, mine.first_name, mine.preferred_name, mine.last_name,
           family.members, seen.last_seen, said.from_family, said.to_family,
           notes.last_note, notes.this_year
    from mine
    -- The family: every guardian row, restricted or not; the connected members are the
    -- unrestricted ones with an active membership.
    cross join lateral (
        select coalesce(array_agg(g.user_id), '{}') as ids,
               (count(*) filter (where not g.access_restricted
                   and exists (select 1 from public.memberships m
                               where m.user_id = g.user_id and m.org_id = p_org and m.status = 'active')))::integer
                   as members
        from public.student_guardians g
        where g.student_id = mine.id
    ) family
    -- The latest counting message each way in each conversation about the student, read from
    -- the newest down: from the family when a family member sent it; to the family when anyone
    -- else did, in a conversation with a family member among its members.
    cross join lateral (
        select max(latest.from_family) as from_family,
               max(latest.from_others) filter (where exists (
                   select 1 from public.conversation_members cm
                   where cm.conversation_id = c.id and cm.user_id = any (family.ids))) as to_family
        from public.conversations c
        cross join lateral (
            select (select max(m.created_at) from public.messages m
                    where m.conversation_id = c.id and m.sender_id = any (family.ids)
                      and m.deleted_at is null and not m.is_auto_reply) as from_family,
                   (select m.created_at from public.messages m
                    where m.conversation_id = c.id and m.sender_id <> all (family.ids)
                      and m.deleted_at is null and not m.is_auto_reply and m.sender_id is not null
                    order by m.created_at desc limit 1) as from_others
        ) latest
        where c.student_id = mine.id
    ) said
    cross join lateral (
        select array(select e.class_id from public.class_enrollments e where e.student_id = mine.id) as ids
    ) classes
    -- When a family member first saw a post that reaches the student (seen records keep that
    -- time): a post for the whole class of one of the student's classes, or tagged with them.
    -- Each member's seen records are read newest first and the first that reaches the student
    -- is theirs, which is nearly always the very first.
    cross join lateral (
        select max(latest.seen_at) as last_seen
        from unnest(family.ids) as member(id)
        cross join lateral (
            select ps.seen_at
            from public.post_seen ps
            join public.posts p on p.id = ps.post_id
            where ps.user_id = member.id
              and p.deleted_at is null and p.published_at <= now()
              and ((p.audience = 'class' and p.class_id = any (classes.ids))
                   or exists (select 1 from public.post_tags t where t.post_id = p.id and t.student_id = mine.id))
            order by ps.seen_at desc
            limit 1
        ) latest
    ) seen
    -- Positive notes: reaching praise posts tagged with the student.
    cross join lateral (
        select max(p.published_at) as last_note,
               count(*) filter (where p.published_at >= year_start)::integer as this_year
        from public.post_tags t
        join public.posts p on p.id = t.post_id
        where t.student_id = mine.id
          and p.kind = 'praise' and p.deleted_at is null and p.published_at <= now()
    ) notes
    order by mine.last_name, mine.first_name, mine.id;
end
$$;
