-- Claims and bookings under load. Two costs are taken out, with every rule as it was:
--
-- * Whether the caller is a family of a class was worked out by walking the class's enrolments
--   and asking, student by student, whether the caller is that student's guardian: a claim of
--   the 20th family of a class made some 20 such calls (each planned afresh), twice per claim
--   and more per booking. It now starts from the caller's own children, who are few. The
--   procedures also ask it first, since families make these calls: staff checks are made only
--   when the caller is not a family of the class.
-- * Bookings of a conference took turns on the conference's row, so 32 families booking
--   different times of one conference at once waited for each other. A booking now locks only
--   what it changes: the time it takes (so two families never take the same time), the child's
--   current time in that conference, and the child itself for this conference (so one child
--   never ends up with two times, whichever session books). The conference's row is held in
--   share mode, which bookings do not wait for among themselves, so deleting a conference still
--   waits for bookings in progress and bookings wait for it; locks are always taken in the same
--   order (conference, child, time taken, time left), so there is no deadlock.

-- PL/pgSQL keeps the query's plan for the session, where an SQL function's is made on each call.
create or replace function public.is_class_family(p_class uuid) returns boolean
language plpgsql stable security definer set search_path = ''
as $$
begin
    return exists (
        select 1 from public.student_guardians g
        join public.class_enrollments e on e.student_id = g.student_id and e.class_id = p_class
        join public.students s on s.id = g.student_id
        where g.user_id = (select auth.uid()) and not g.access_restricted and s.archived_at is null
          and public.has_workspace_access(s.org_id));
end
$$;

-- An item a family of its class may sign up for, locked so that claims on it take turns, with
-- its sheet; refused while the sheet is closed or its day has passed.
create or replace function public.open_signup_item(p_item uuid, out item public.signup_items,
                                                   out sheet public.signup_sheets)
language plpgsql security definer set search_path = ''
as $$
begin
    perform public.caller_id();
    select * into item from public.signup_items i where i.id = p_item for update;
    select * into sheet from public.signup_sheets s where s.id = item.sheet_id;
    if item.id is null then
        raise exception 'That sign-up item no longer exists.' using errcode = 'P0002';
    end if;
    if not public.is_class_family(sheet.class_id) then
        if not public.can_read_class_items(sheet.class_id) then
            raise exception 'That sign-up item no longer exists.' using errcode = 'P0002';
        end if;
        raise exception 'Only families of the class can sign up.' using errcode = '42501';
    end if;
    if sheet.closed_at is not null or sheet.event_at <= now() then
        raise exception 'Sign-ups are closed' using errcode = 'P0001';
    end if;
end
$$;

create or replace function public.book_meeting_slot(p_slot uuid, p_student uuid default null) returns void
language plpgsql security definer set search_path = ''
as $$
declare
    me uuid := public.caller_id();
    the_conference uuid := (select s.conference_id from public.meeting_slots s where s.id = p_slot);
    the_class uuid := public.conference_class(the_conference);
    slot public.meeting_slots;
    child uuid := p_student;
    previous public.meeting_slots;
begin
    if the_class is null then
        raise exception 'That time no longer exists.' using errcode = 'P0002';
    end if;
    if not public.is_class_family(the_class) then
        if not public.can_read_class_items(the_class) then
            raise exception 'That time no longer exists.' using errcode = 'P0002';
        end if;
        raise exception 'Only families of the class can book a time.' using errcode = '42501';
    end if;
    if child is null then
        -- Without a named child, the caller's only child in the class.
        select min(e.student_id::text)::uuid into child from public.class_enrollments e
        where e.class_id = the_class and public.is_student_guardian(e.student_id)
        having count(*) = 1;
        if child is null then
            raise exception 'Pick which child the time is for.' using errcode = '22023';
        end if;
    elsif not exists (select 1 from public.class_enrollments e
                      where e.class_id = the_class and e.student_id = child
                        and public.is_student_guardian(child)) then
        raise exception 'That child is not yours in this class.' using errcode = '22023';
    end if;

    perform 1 from public.conferences c where c.id = the_conference for share;
    perform pg_advisory_xact_lock(hashtextextended('meeting_slots ' || the_conference || ' ' || child, 0));
    select * into slot from public.meeting_slots s where s.id = p_slot for update;
    if slot.id is null or slot.booked_by is not null or slot.starts_at <= now() then
        raise exception 'That time was just taken. Pick another time.' using errcode = 'P0001';
    end if;
    select * into previous from public.meeting_slots s
    where s.conference_id = the_conference and s.booked_student_id = child
    for update;
    if previous.id is not null and previous.starts_at <= now() then
        raise exception 'Your current time has already started, so it is kept.' using errcode = 'P0001';
    end if;
    if previous.id is not null then
        update public.meeting_slots
        set booked_by = null, booked_at = null, booked_student_id = null, reminded_at = null
        where id = previous.id;
    end if;
    update public.meeting_slots
    set booked_by = me, booked_at = now(), booked_student_id = child, reminded_at = null
    where id = slot.id;
end
$$;

-- Cancelling one's own booking, or a teacher freeing a family's time; a time that has started is
-- kept. An open time is left as it is.
create or replace function public.cancel_meeting_booking(p_slot uuid) returns void
language plpgsql security definer set search_path = ''
as $$
declare
    me uuid := public.caller_id();
    the_conference uuid := (select s.conference_id from public.meeting_slots s where s.id = p_slot);
    the_class uuid := public.conference_class(the_conference);
    slot public.meeting_slots;
    own boolean;
begin
    if the_class is null or not public.can_read_class_items(the_class) then
        raise exception 'That time no longer exists.' using errcode = 'P0002';
    end if;
    perform 1 from public.conferences c where c.id = the_conference for share;
    select * into slot from public.meeting_slots s where s.id = p_slot for update;
    if slot.booked_by is null then
        return;
    end if;
    own := public.is_class_family(the_class)
           and (slot.booked_by = me or (slot.booked_student_id is not null
                                         and public.is_student_guardian(slot.booked_student_id)));
    if not own and not public.may_manage_class_items(the_class) then
        raise exception 'Only the family who booked this time or the class''s teachers can cancel it.'
            using errcode = '42501';
    end if;
    if slot.starts_at <= now() then
        raise exception 'That time has already started, so it is kept.' using errcode = 'P0001';
    end if;
    update public.meeting_slots
    set booked_by = null, booked_at = null, booked_student_id = null, reminded_at = null
    where id = slot.id;
    if not own then
        perform public.record_class_item_audit(the_class, 'free', 'meeting_slots',
                                               jsonb_build_object('id', slot.id, 'conference_id', the_conference));
    end if;
end
$$;
