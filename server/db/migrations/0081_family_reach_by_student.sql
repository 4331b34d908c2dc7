-- Family reach starts from the caller's own students and looks up each one's family, messages,
-- seen posts and notes through the indexes keyed by student, conversation, family member and
-- class. A case manager of 30 students then reads only their students' rows, however large the
-- workspace, instead of passing over every message and seen record of the school; a
-- coordinator's whole roster takes the same paths once per student, at about the cost of the
-- earlier whole-school joins.
--
-- The report runs with settings of its own: its rows are read from memory, so an index probe
-- costs about what a sequential read does (random_page_cost), and starting parallel workers
-- would cost more than the report itself.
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
            select (select m.created_at from public.messages m
                    where m.conversation_id = c.id and m.sender_id = any (family.ids)
                      and m.deleted_at is null and not m.is_auto_reply
                    order by m.created_at desc limit 1) as from_family,
                   (select m.created_at from public.messages m
                    where m.conversation_id = c.id and m.sender_id <> all (family.ids)
                      and m.deleted_at is null and not m.is_auto_reply and m.sender_id is not null
                    order by m.created_at desc limit 1) as from_others
        ) latest
        where c.student_id = mine.id
    ) said
    -- When a family member first saw a post that reaches the student (seen records keep that
    -- time): a post for the whole class of one of the student's classes, or tagged with them.
    cross join lateral (
        select max(ps.seen_at) as last_seen
        from public.post_seen ps
        where ps.user_id = any (family.ids)
          and ps.post_id in (
              select p.id
              from public.class_enrollments e
              join public.posts p on p.class_id = e.class_id
              where e.student_id = mine.id and p.audience = 'class'
                and p.deleted_at is null and p.published_at <= now()
              union all
              select p.id
              from public.post_tags t
              join public.posts p on p.id = t.post_id
              where t.student_id = mine.id and p.deleted_at is null and p.published_at <= now())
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
