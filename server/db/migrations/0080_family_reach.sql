-- Family reach and the contact log: what each family of the caller's students has heard from the
-- school and said back, for the staff who work with the student.
--
-- Who asks: staff with access to the workspace (two-step completed where required) who view
-- students. A coordinator gets every active student of the workspace; a case manager, provider,
-- teacher or para the students on whose team they are (the roster's rule). Administrators hold
-- no right to view students and get no reach rows; families, outsiders, suspended members and
-- staff still at one step are refused.
--
-- What counts, per student:
--   * the family: the student's guardian rows, restricted or not (a restricted member's past
--     contact stays part of the record); "connected" members are the unrestricted ones with an
--     active membership;
--   * a message of a conversation about the student that is not removed, not an auto-reply and
--     has a sender. From the family when a family member sent it; to the family when anyone else
--     sent it in a conversation that has a family member among its members. Conversations of
--     staff only never count;
--   * a post that reaches the student: published, not withdrawn, and for the whole class of a
--     class the student is in, or tagged with the student. A positive note is a reaching
--     `praise` post tagged with the student;
--   * a booked conference time for the student, and a sign-up claim for the student or, without
--     a student, by the family on a sheet of one of the student's classes.

-- Indexes the reach and log queries read through, beside the keys earlier tables already have
-- (messages by conversation and time, conversations, tags, slots and claims by student): a
-- family member's seen records and acknowledgements, and a conversation's members with how far
-- each has read, answered from the index alone.
create index if not exists post_seen_user_idx on public.post_seen (user_id, post_id);
create index if not exists post_acknowledgements_user_idx on public.post_acknowledgements (user_id, post_id);
create index if not exists conversation_members_conversation_idx
    on public.conversation_members (conversation_id, user_id, last_read_at);

-- The caller's role in the workspace when they may ask about its families, else a refusal.
create or replace function app_private.reach_role(p_org uuid) returns text
language plpgsql stable security definer set search_path = ''
as $$
declare
    role text := public.active_role(p_org);
begin
    if (select auth.uid()) is null or role is null or role = 'guardian'
       or not public.has_workspace_access(p_org) then
        raise exception 'You cannot see the families of this workspace.' using errcode = '42501';
    end if;
    return role;
end
$$;

-- The first of July that starts the current school year, in the workspace's time zone.
create or replace function app_private.school_year_start(p_org uuid) returns timestamptz
language sql stable security definer set search_path = ''
as $$
  select make_timestamptz(
           extract(year from local_now)::integer - case when extract(month from local_now) < 7 then 1 else 0 end,
           7, 1, 0, 0, 0, o.time_zone)
  from public.organizations o,
       lateral (select now() at time zone o.time_zone as local_now) l
  where o.id = p_org
$$;

-- Both reports run with JIT compilation off: their plans are estimated dear but run in
-- milliseconds, and compiling them would cost seconds.
create or replace function public.family_reach(p_org uuid)
returns table (
    student_id uuid, first_name text, preferred_name text, last_name text,
    family_members integer, last_seen_update timestamptz,
    last_message_from_family timestamptz, last_message_to_family timestamptz,
    last_positive_note timestamptz, positive_notes integer)
language plpgsql stable security definer set search_path = '' set jit = off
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
    -- Two branches rather than one filter, so the planner sees how few students a team has.
    with mine as (
        select s.id, s.first_name, s.preferred_name, s.last_name
        from public.students s
        where role = 'sped_coordinator' and s.org_id = p_org and s.archived_at is null
        union all
        select s.id, s.first_name, s.preferred_name, s.last_name
        from public.student_team t join public.students s on s.id = t.student_id
        where role <> 'sped_coordinator' and t.user_id = me and s.org_id = p_org and s.archived_at is null
    ),
    family as (
        select g.student_id, g.user_id, g.access_restricted
        from public.student_guardians g join mine on mine.id = g.student_id
    ),
    connected as (
        select f.student_id, count(*)::integer as members
        from family f
        where not f.access_restricted
          and exists (select 1 from public.memberships m
                      where m.user_id = f.user_id and m.org_id = p_org and m.status = 'active')
        group by f.student_id
    ),
    talks as (
        select c.id, c.student_id, bool_or(f.user_id is not null) as with_family
        from public.conversations c
        join mine on mine.id = c.student_id
        join public.conversation_members cm on cm.conversation_id = c.id
        left join family f on f.student_id = c.student_id and f.user_id = cm.user_id
        group by c.id, c.student_id
    ),
    said as (
        select t.student_id,
               max(m.created_at) filter (where f.user_id is not null) as from_family,
               max(m.created_at) filter (where f.user_id is null and t.with_family) as to_family
        from talks t
        join public.messages m on m.conversation_id = t.id
        left join family f on f.student_id = t.student_id and f.user_id = m.sender_id
        where m.deleted_at is null and not m.is_auto_reply and m.sender_id is not null
        group by t.student_id
    ),
    -- When a family member first saw a post that reaches their student.
    seen as (
        select f.student_id, max(ps.seen_at) as last_seen
        from family f
        join public.post_seen ps on ps.user_id = f.user_id
        join public.posts p on p.id = ps.post_id
        left join public.class_enrollments e on e.student_id = f.student_id and e.class_id = p.class_id
        left join public.post_tags t on t.post_id = p.id and t.student_id = f.student_id
        where p.deleted_at is null and p.published_at <= now()
          and ((p.audience = 'class' and e.class_id is not null) or t.post_id is not null)
        group by f.student_id
    ),
    notes as (
        select t.student_id, max(p.published_at) as last_note,
               count(*) filter (where p.published_at >= year_start)::integer as this_year
        from mine
        join public.post_tags t on t.student_id = mine.id
        join public.posts p on p.id = t.post_id
        where p.kind = 'praise' and p.deleted_at is null and p.published_at <= now()
        group by t.student_id
    )
    select mine.id, mine.first_name, mine.preferred_name, mine.last_name,
           coalesce(connected.members, 0), seen.last_seen, said.from_family, said.to_family,
           notes.last_note, coalesce(notes.this_year, 0)
    from mine
    left join connected on connected.student_id = mine.id
    left join said on said.student_id = mine.id
    left join seen on seen.student_id = mine.id
    left join notes on notes.student_id = mine.id
    order by mine.last_name, mine.first_name, mine.id;
end
$$;

-- Every contact with one student's family, oldest first. Protected messages come without their
-- text, and a message's text only reaches a caller who is a member of its conversation.
create or replace function public.contact_log(p_student uuid)
returns table (
    at timestamptz, kind text, direction text, person text, title text, body text,
    sensitivity text, seen boolean, acknowledged boolean)
language plpgsql stable security definer set search_path = '' set jit = off
as $$
#variable_conflict use_column
declare
    me uuid := (select auth.uid());
    zone text;
begin
    if me is null or not public.can_see_student(p_student) or public.student_scope(p_student) is null then
        raise exception 'You cannot see this student''s contact log.' using errcode = '42501';
    end if;
    select o.time_zone into zone
    from public.students s join public.organizations o on o.id = s.org_id where s.id = p_student;

    return query
    with family as (
        select g.user_id from public.student_guardians g where g.student_id = p_student
    ),
    entries as (
        -- Messages.
        select m.created_at as at, 'message'::text as kind,
               case when m.sender_id in (select user_id from family) then 'from_family' else 'to_family' end as direction,
               m.sender_id as person_id, null::text as title,
               case when m.sensitivity = 'normal'
                         and exists (select 1 from public.conversation_members mine
                                     where mine.conversation_id = c.id and mine.user_id = me)
                    then m.body end as body,
               m.sensitivity,
               case when m.sender_id in (select user_id from family) then null
                    else exists (select 1 from public.conversation_members cm
                                 where cm.conversation_id = c.id and cm.user_id in (select user_id from family)
                                   and cm.last_read_at >= m.created_at) end as seen,
               null::boolean as acknowledged, m.id
        from public.conversations c
        join public.messages m on m.conversation_id = c.id
        where c.student_id = p_student
          and m.deleted_at is null and not m.is_auto_reply and m.sender_id is not null
          and (m.sender_id in (select user_id from family)
               or exists (select 1 from public.conversation_members cm
                          where cm.conversation_id = c.id and cm.user_id in (select user_id from family)))
        union all
        -- Posts that reach the student.
        select p.published_at, p.kind, 'to_family', p.author_id, p.title, nullif(p.body, ''), 'normal',
               exists (select 1 from public.post_seen ps
                       where ps.post_id = p.id and ps.user_id in (select user_id from family)),
               case when p.require_ack then
                    exists (select 1 from public.post_acknowledgements a
                            where a.post_id = p.id and a.user_id in (select user_id from family)) end,
               p.id
        from public.posts p
        where p.deleted_at is null and p.published_at <= now()
          and ((p.audience = 'class'
                and p.class_id in (select e.class_id from public.class_enrollments e where e.student_id = p_student))
               or exists (select 1 from public.post_tags t where t.post_id = p.id and t.student_id = p_student))
        union all
        -- Conference times booked for the student.
        select ms.booked_at, 'conference', 'from_family', ms.booked_by, cf.title,
               to_char(ms.starts_at at time zone zone, 'YYYY-MM-DD HH24:MI') || '–'
                   || to_char(ms.ends_at at time zone zone, 'HH24:MI'),
               'normal', null, null, ms.id
        from public.meeting_slots ms
        join public.conferences cf on cf.id = ms.conference_id
        where ms.booked_student_id = p_student and ms.booked_at is not null
        union all
        -- Sign-ups for the student, or by the family without a student on its classes' sheets.
        select cl.created_at, 'signup', 'from_family', cl.user_id, sh.title,
               i.label || case when cl.quantity > 1 then ' ×' || cl.quantity else '' end,
               'normal', null, null, cl.id
        from public.signup_claims cl
        join public.signup_items i on i.id = cl.item_id
        join public.signup_sheets sh on sh.id = i.sheet_id
        where cl.student_id = p_student
           or (cl.student_id is null and cl.user_id in (select user_id from family)
               and sh.class_id in (select e.class_id from public.class_enrollments e where e.student_id = p_student))
    )
    select x.at, x.kind, x.direction, nullif(pr.full_name, ''), x.title, x.body, x.sensitivity,
           x.seen, x.acknowledged
    from entries x
    left join public.profiles pr on pr.id = x.person_id
    order by x.at, x.kind, x.id;
end
$$;

-- A positive note goes to exactly one family: the whole class never gets one, and it tags one
-- student. Checked on the rows themselves, so every writer keeps to it.
create or replace function app_private.check_praise_post() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    if new.kind = 'praise' and new.audience <> 'tagged' then
        raise exception 'A positive note goes to one student''s family, not the whole class.' using errcode = '22023';
    end if;
    return new;
end
$$;

create or replace function app_private.check_praise_tags() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    if exists (select 1 from public.posts p
               where p.id in (select distinct n.post_id from added n) and p.kind = 'praise'
                 and (select count(*) from public.post_tags t where t.post_id = p.id) <> 1) then
        raise exception 'A positive note tags exactly one student.' using errcode = '22023';
    end if;
    return null;
end
$$;

create trigger posts_praise_audience
    before insert or update of kind, audience on public.posts
    for each row execute function app_private.check_praise_post();
create trigger post_tags_praise_one_student
    after insert on public.post_tags
    referencing new table as added
    for each statement execute function app_private.check_praise_tags();

revoke all on function app_private.reach_role(uuid), app_private.school_year_start(uuid),
    app_private.check_praise_post(), app_private.check_praise_tags()
    from public, anon, authenticated, service_role;
revoke all on function public.family_reach(uuid), public.contact_log(uuid) from public, anon;
grant execute on function public.family_reach(uuid), public.contact_log(uuid) to authenticated;
