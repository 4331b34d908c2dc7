-- Remote procedures of messaging: starting a conversation, sending (with quiet-hours
-- auto-replies), marking read and opening a protected message. They run as their owner with an
-- empty search path and check every permission here against the caller's id from the token.

-- Whether a role of the workspace may do a messaging action.
create or replace function public.role_may_message(p_role text, p_what text) returns boolean
language sql immutable set search_path = ''
as $$
  select case p_what
    when 'guardians' then p_role in ('sped_coordinator', 'case_manager', 'service_provider', 'gen_ed_teacher')
    when 'staff' then p_role in ('district_admin', 'school_admin', 'sped_coordinator', 'case_manager',
                                 'service_provider', 'gen_ed_teacher', 'para')
    when 'sensitive' then p_role in ('sped_coordinator', 'case_manager', 'service_provider', 'guardian')
    else false
  end
$$;

-- A conversation of the caller's and the people in it. Members are candidates of the student:
-- family members with access and the student's team; without a student, staff only. Never an
-- administrator. With a family member in it, every staff member must be allowed to message
-- families. Any unsuitable id refuses the whole call with the same message.
create or replace function public.start_conversation(p_org uuid, p_member_ids uuid[], p_student uuid,
                                                     p_title text default null)
returns uuid
language plpgsql security definer set search_path = ''
as $$
declare
    me uuid := public.caller_id();
    my_role text := public.active_role(p_org);
    clean_title text := public.clean_optional_text(p_title, 120, 'The title');
    others uuid[];
    people record;
    has_family boolean := false;
    all_staff_may_write_families boolean := true;
    new_conversation uuid;
begin
    if my_role is null or not public.has_workspace_access(p_org) or my_role in ('district_admin', 'school_admin') then
        raise exception 'You cannot start conversations in this workspace.' using errcode = '42501';
    end if;
    select coalesce(array_agg(distinct x), '{}') into others
    from unnest(coalesce(p_member_ids, '{}')) x where x is not null and x <> me;
    if cardinality(others) < 1 or cardinality(others) > 50 then
        raise exception 'Choose 1 to 50 people for the conversation.' using errcode = '22023';
    end if;

    if p_student is null then
        if my_role = 'guardian' then
            raise exception 'Choose which child the conversation is about.' using errcode = '22023';
        end if;
        if exists (select 1 from unnest(others) o
                   where not exists (select 1 from public.memberships m
                                     where m.org_id = p_org and m.user_id = o and m.status = 'active'
                                       and m.role not in ('guardian', 'district_admin', 'school_admin'))) then
            raise exception 'Everyone in a conversation must be a member of this student''s team or family.'
                using errcode = '22023';
        end if;
    else
        if not exists (select 1 from public.students s
                       where s.id = p_student and s.org_id = p_org and s.archived_at is null)
           or (my_role = 'guardian' and not public.is_student_guardian(p_student))
           or (my_role <> 'guardian' and not public.can_see_student(p_student)) then
            raise exception 'You cannot start a conversation about this student.' using errcode = '42501';
        end if;
        -- Each other person: a family member with access, or on the team, and an active member of
        -- the workspace in a role that may be in a conversation.
        for people in
            select o as user_id, m.role,
                   exists (select 1 from public.student_guardians g
                           where g.student_id = p_student and g.user_id = o and not g.access_restricted) as guardian,
                   exists (select 1 from public.student_team t
                           where t.student_id = p_student and t.user_id = o) as on_team
            from unnest(others) o
            left join public.memberships m on m.org_id = p_org and m.user_id = o and m.status = 'active'
        loop
            if people.role is null or people.role in ('district_admin', 'school_admin')
               or not ((people.role = 'guardian' and people.guardian) or (people.role <> 'guardian' and people.on_team)) then
                raise exception 'Everyone in a conversation must be a member of this student''s team or family.'
                    using errcode = '22023';
            end if;
        end loop;
    end if;

    select bool_or(m.role = 'guardian'),
           coalesce(bool_and(m.role = 'guardian' or public.role_may_message(m.role, 'guardians')), true)
    into has_family, all_staff_may_write_families
    from public.memberships m
    where m.org_id = p_org and m.status = 'active' and m.user_id = any (others || me);
    if has_family and not all_staff_may_write_families then
        raise exception 'Paraprofessionals and administrators cannot be in a conversation with a family.'
            using errcode = '42501';
    end if;

    insert into public.conversations (org_id, kind, title, student_id, created_by)
    values (p_org, case when has_family then 'family' else 'staff' end, clean_title, p_student, me)
    returning id into new_conversation;
    insert into public.conversation_members (conversation_id, user_id)
    select new_conversation, u from unnest(others || me) u;
    return new_conversation;
end
$$;

-- A message from the caller. The conversation row is locked for the send, so messages of one
-- conversation get strictly increasing times in the order they commit: a member who marks read
-- in between never skips a message that commits later.
create or replace function public.send_message(p_conversation uuid, p_body text,
                                               p_sensitivity text default 'normal', p_urgent boolean default false)
returns public.messages
language plpgsql security definer set search_path = ''
as $$
declare
    me uuid := public.caller_id();
    conversation public.conversations;
    my_role text;
    clean_body text;
    sensitivity text := coalesce(p_sensitivity, 'normal');
    sent public.messages;
    moment timestamptz;
begin
    select * into conversation from public.conversations c where c.id = p_conversation for update;
    if conversation.id is null or not public.can_read_conversation(p_conversation) then
        raise exception 'You cannot write in this conversation.' using errcode = '42501';
    end if;
    my_role := public.active_role(conversation.org_id);
    clean_body := public.clean_required_text(p_body, 8000, 'The message');
    if sensitivity not in ('normal', 'iep', 'medical') then
        raise exception 'The sensitivity must be normal, iep or medical.' using errcode = '22023';
    end if;
    if sensitivity <> 'normal' and not public.role_may_message(my_role, 'sensitive') then
        raise exception 'Your role cannot send protected messages.' using errcode = '42501';
    end if;

    moment := greatest(clock_timestamp(),
                       (select max(m.created_at) + interval '1 microsecond' from public.messages m
                        where m.conversation_id = p_conversation));
    insert into public.messages (conversation_id, org_id, sender_id, body, sensitivity, urgent, source_language, created_at)
    values (p_conversation, conversation.org_id, me,
            case when sensitivity = 'normal' then clean_body end,
            sensitivity, coalesce(p_urgent, false),
            coalesce((select p.preferred_language from public.profiles p where p.id = me), 'en'),
            moment)
    returning * into sent;
    if sensitivity <> 'normal' then
        insert into app_private.sensitive_message_texts (message_id, body) values (sent.id, clean_body);
        insert into public.audit_log (org_id, actor_id, action, entity_type, metadata)
        values (conversation.org_id, me, 'create', 'sensitive_message',
                jsonb_build_object('id', sent.id, 'conversation_id', p_conversation, 'sensitivity', sensitivity));
    end if;
    update public.conversations set last_message_at = moment where id = p_conversation;

    if my_role = 'guardian' then
        perform public.send_auto_replies(sent);
    end if;
    return sent;
end
$$;

-- Answers a family member's message from each staff member of the conversation who is in their
-- quiet time, with their own note or the default one, once per quiet stretch and conversation.
-- Runs inside send_message, under its lock of the conversation.
create or replace function public.send_auto_replies(p_message public.messages) returns integer
language plpgsql security definer set search_path = ''
as $$
declare
    staff record;
    moment timestamptz := p_message.created_at;
    note text;
    sent integer := 0;
    last_reply timestamptz;
begin
    for staff in
        select p.id, p.quiet_hours, p.preferred_language
        from public.conversation_members cm
        join public.profiles p on p.id = cm.user_id
        join public.memberships m on m.user_id = cm.user_id and m.org_id = p_message.org_id
                                 and m.status = 'active' and m.role <> 'guardian'
        where cm.conversation_id = p_message.conversation_id and cm.user_id is distinct from p_message.sender_id
        order by p.id
    loop
        continue when not public.is_quiet_at(staff.quiet_hours, moment);
        select max(r.created_at) into last_reply from public.messages r
        where r.conversation_id = p_message.conversation_id and r.sender_id = staff.id and r.is_auto_reply;
        continue when last_reply is not null and public.quiet_throughout(staff.quiet_hours, last_reply, moment);
        note := nullif(trim(coalesce(staff.quiet_hours ->> 'autoReply', '')), '');
        moment := moment + interval '1 microsecond';
        insert into public.messages (conversation_id, org_id, sender_id, body, is_auto_reply, source_language, created_at)
        values (p_message.conversation_id, p_message.org_id, staff.id,
                left(coalesce(note, public.default_auto_reply()), 8000), true,
                case when note is null then 'en' else coalesce(staff.preferred_language, 'en') end,
                moment);
        sent := sent + 1;
    end loop;
    if sent > 0 then
        update public.conversations set last_message_at = moment where id = p_message.conversation_id;
    end if;
    return sent;
end
$$;

-- Marks the conversation read up to the newest message the call sees, never backwards.
create or replace function public.mark_conversation_read(p_conversation uuid) returns void
language plpgsql security definer set search_path = ''
as $$
declare
    me uuid := public.caller_id();
    newest timestamptz;
begin
    if not public.can_read_conversation(p_conversation) then
        raise exception 'You cannot read this conversation.' using errcode = '42501';
    end if;
    select max(m.created_at) into newest from public.messages m where m.conversation_id = p_conversation;
    if newest is null then
        return;
    end if;
    update public.conversation_members cm
    set last_read_at = greatest(coalesce(cm.last_read_at, newest), newest)
    where cm.conversation_id = p_conversation and cm.user_id = me;
end
$$;

-- Whether the caller may open a protected message: its sender, a family member with access, staff
-- with full access to the student, or any member when the conversation is about no student.
create or replace function public.may_open_sensitive(p_message uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select coalesce((
    select public.can_read_conversation(c.id) and (
             m.sender_id = (select auth.uid())
             or c.student_id is null
             or (public.active_role(c.org_id) = 'guardian' and public.is_student_guardian(c.student_id))
             or (public.active_role(c.org_id) <> 'guardian' and public.student_scope(c.student_id) = 'full'))
    from public.messages m join public.conversations c on c.id = m.conversation_id
    where m.id = p_message and m.sensitivity <> 'normal'), false)
$$;

-- The text of a protected message, for those who may open it; each answer is logged. A refusal
-- (or a message without protected text) answers no rows and logs nothing.
create or replace function public.get_sensitive_message(p_message uuid)
returns table (body text, translations jsonb)
language plpgsql security definer set search_path = ''
as $$
declare
    me uuid := public.caller_id();
    hidden app_private.sensitive_message_texts;
    message public.messages;
begin
    if not public.may_open_sensitive(p_message) then
        return;
    end if;
    select * into hidden from app_private.sensitive_message_texts s where s.message_id = p_message;
    if hidden.message_id is null then
        return;
    end if;
    select * into message from public.messages m where m.id = p_message;
    insert into public.audit_log (org_id, actor_id, action, entity_type, metadata)
    values (message.org_id, me, 'read', 'sensitive_message',
            jsonb_build_object('id', message.id, 'conversation_id', message.conversation_id,
                               'sensitivity', message.sensitivity));
    body := hidden.body;
    translations := hidden.translations;
    return next;
end
$$;

revoke all on function public.role_may_message(text, text),
    public.start_conversation(uuid, uuid[], uuid, text), public.send_message(uuid, text, text, boolean),
    public.send_auto_replies(public.messages), public.mark_conversation_read(uuid),
    public.may_open_sensitive(uuid), public.get_sensitive_message(uuid)
    from public, anon;
revoke all on function public.send_auto_replies(public.messages) from authenticated, service_role;
grant execute on function public.role_may_message(text, text),
    public.start_conversation(uuid, uuid[], uuid, text), public.send_message(uuid, text, text, boolean),
    public.mark_conversation_read(uuid), public.may_open_sensitive(uuid), public.get_sensitive_message(uuid)
    to authenticated;
