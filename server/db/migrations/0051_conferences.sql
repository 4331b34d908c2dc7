-- Conferences: a class's set of meeting times, each booked by one family for one child.
--
-- Who reads (whole rows): the same people as a class's sign-up sheets (previous migration).
-- Families read every time of their class's conferences, so that taken times show as taken; the
-- booker and child of another family's time come back empty through the profile and student
-- policies. Nothing is written directly: the procedures below hold every rule. A child has at most
-- one time per conference, whichever of its family members booked it, and a time that has
-- started is kept (it cannot be cancelled, freed or replaced any more).

create table public.conferences (
    id uuid primary key default gen_random_uuid(),
    class_id uuid not null references public.classes (id) on delete cascade,
    title text not null check (title = trim(title) and length(title) between 1 and 140),
    location text check (location = trim(location) and length(location) between 1 and 200),
    notes text check (notes = trim(notes) and length(notes) between 1 and 2000),
    source_language text not null default 'en',
    translations jsonb check (translations is null or jsonb_typeof(translations) = 'object'),
    created_at timestamptz not null default now(),
    created_by uuid references auth.users (id) on delete set null
);
create index conferences_class_idx on public.conferences (class_id, created_at desc);

create table public.meeting_slots (
    id uuid primary key default gen_random_uuid(),
    conference_id uuid not null references public.conferences (id) on delete cascade,
    starts_at timestamptz not null,
    ends_at timestamptz not null,
    location text check (location = trim(location) and length(location) between 1 and 200),
    booked_by uuid,
    booked_at timestamptz,
    booked_student_id uuid,
    -- When the booking's reminder was queued; cleared with the booking.
    reminded_at timestamptz,
    constraint meeting_slots_booked_by_fkey foreign key (booked_by)
        references public.profiles (id) on delete set null,
    constraint meeting_slots_booked_student_id_fkey foreign key (booked_student_id)
        references public.students (id) on delete set null,
    constraint meeting_slots_time_order check (starts_at < ends_at),
    constraint meeting_slots_booking_together check (
        (booked_by is null) = (booked_at is null)
        and (booked_by is not null or (booked_student_id is null and reminded_at is null)))
);
create index meeting_slots_conference_idx on public.meeting_slots (conference_id, starts_at);
create index meeting_slots_booked_by_idx on public.meeting_slots (booked_by);
create index meeting_slots_student_idx on public.meeting_slots (booked_student_id);
create unique index meeting_slots_one_per_child on public.meeting_slots (conference_id, booked_student_id)
    where booked_student_id is not null;
-- The reminder job's only query.
create index meeting_slots_due_reminders_idx on public.meeting_slots (starts_at)
    where booked_by is not null and reminded_at is null;

-- A booking whose family member's account or child is deleted reopens the time as a whole, so a
-- cascade never leaves half a booking behind (and never fails on the check above).
create or replace function public.reopen_orphaned_booking() returns trigger
language plpgsql set search_path = ''
as $$
begin
    if new.booked_by is null
       or (old.booked_student_id is not null and new.booked_student_id is null and new.booked_by = old.booked_by) then
        new.booked_by := null;
        new.booked_at := null;
        new.booked_student_id := null;
        new.reminded_at := null;
    end if;
    return new;
end
$$;

create trigger meeting_slots_reopen_orphaned
    before update on public.meeting_slots
    for each row execute function public.reopen_orphaned_booking();

-- At most 80 times per conference.
create or replace function public.limit_meeting_slots() returns trigger
language plpgsql set search_path = ''
as $$
begin
    if (select count(*) from public.meeting_slots s where s.conference_id = new.conference_id) > 80 then
        raise exception 'A conference holds 1 to 80 times.' using errcode = '22023';
    end if;
    return null;
end
$$;

create trigger meeting_slots_limit
    after insert on public.meeting_slots
    for each row execute function public.limit_meeting_slots();

create or replace function public.conference_class(p_conference uuid) returns uuid
language sql stable security definer set search_path = ''
as $$
  select c.class_id from public.conferences c where c.id = p_conference
$$;

alter table public.conferences enable row level security;
alter table public.meeting_slots enable row level security;

create policy conferences_read on public.conferences
    for select to authenticated
    using (public.can_read_class_items(class_id));

create policy meeting_slots_read on public.meeting_slots
    for select to authenticated
    using (public.can_read_class_items(public.conference_class(conference_id)));

-- Procedures.

create or replace function public.create_conference(p_class uuid, p_title text, p_slots jsonb,
                                                    p_location text default null, p_notes text default null)
returns uuid
language plpgsql security definer set search_path = ''
as $$
declare
    me uuid := public.caller_id();
    clean_title text := public.clean_required_text(p_title, 140, 'The title');
    clean_location text := public.clean_optional_text(p_location, 200, 'The place');
    clean_notes text := public.clean_optional_text(p_notes, 2000, 'The note');
    slot_count integer;
    starts timestamptz[];
    ends timestamptz[];
    new_conference uuid;
begin
    if not public.may_manage_class_items(p_class) then
        raise exception 'You cannot schedule conferences for this class.' using errcode = '42501';
    end if;
    if exists (select 1 from public.classes c where c.id = p_class and c.archived_at is not null) then
        raise exception 'That class is archived.' using errcode = '22023';
    end if;
    if p_slots is null or jsonb_typeof(p_slots) <> 'array' then
        raise exception 'The times must be a list.' using errcode = '22023';
    end if;
    slot_count := jsonb_array_length(p_slots);
    if slot_count < 1 or slot_count > 80 then
        raise exception 'Open 1 to 80 times at once.' using errcode = '22023';
    end if;

    begin
        select array_agg((e.value ->> 'starts_at')::timestamptz order by e.ordinality),
               array_agg((e.value ->> 'ends_at')::timestamptz order by e.ordinality)
        into starts, ends
        from jsonb_array_elements(p_slots) with ordinality e;
    exception when others then
        raise exception 'Each time needs a start and an end.' using errcode = '22023';
    end;
    if array_position(starts, null) is not null or array_position(ends, null) is not null then
        raise exception 'Each time needs a start and an end.' using errcode = '22023';
    end if;
    if exists (select 1 from unnest(starts) t where t <= now()) then
        raise exception 'Each day must be in the future.' using errcode = '22023';
    end if;
    if exists (select 1 from unnest(starts, ends) t(s, e) where e <= s) then
        raise exception 'Each time must end after it starts.' using errcode = '22023';
    end if;
    -- Two families could otherwise be promised the same minutes.
    if exists (select 1 from unnest(starts, ends) with ordinality a(s, e, n)
               join unnest(starts, ends) with ordinality b(s, e, n) on a.n < b.n and a.s < b.e and b.s < a.e) then
        raise exception 'Two of the times overlap.' using errcode = '22023';
    end if;

    insert into public.conferences (class_id, title, location, notes, source_language, created_by)
    values (p_class, clean_title, clean_location, clean_notes,
            coalesce((select p.preferred_language from public.profiles p where p.id = me), 'en'), me)
    returning id into new_conference;
    insert into public.meeting_slots (conference_id, starts_at, ends_at, location)
    select new_conference, t.s, t.e, clean_location from unnest(starts, ends) t(s, e) order by t.s;
    perform public.record_class_item_audit(p_class, 'create', 'conferences',
                                           jsonb_build_object('id', new_conference, 'slots', slot_count));
    return new_conference;
end
$$;

create or replace function public.delete_conference(p_conference uuid) returns void
language plpgsql security definer set search_path = ''
as $$
declare
    conference public.conferences;
    booking_count integer;
begin
    perform public.caller_id();
    select * into conference from public.conferences c where c.id = p_conference for update;
    if conference.id is null or not public.can_read_class_items(conference.class_id) then
        raise exception 'Those conferences no longer exist.' using errcode = 'P0002';
    end if;
    if not public.may_manage_class_items(conference.class_id) then
        raise exception 'Only the class''s teachers can cancel these conferences.' using errcode = '42501';
    end if;
    select count(*) into booking_count from public.meeting_slots s
    where s.conference_id = conference.id and s.booked_by is not null;
    delete from public.conferences where id = conference.id;
    perform public.record_class_item_audit(conference.class_id, 'delete', 'conferences',
                                           jsonb_build_object('id', conference.id, 'bookings', booking_count));
end
$$;

-- Bookings of one conference take turns on the conference's row, so two families never take the
-- same time, one child never ends up with two, and locks are always taken in the same order.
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
    if the_class is null or not public.can_read_class_items(the_class) then
        raise exception 'That time no longer exists.' using errcode = 'P0002';
    end if;
    if not public.is_class_family(the_class) then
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

    perform 1 from public.conferences c where c.id = the_conference for update;
    select * into slot from public.meeting_slots s where s.id = p_slot;
    if slot.id is null or slot.booked_by is not null or slot.starts_at <= now() then
        raise exception 'That time was just taken. Pick another time.' using errcode = 'P0001';
    end if;
    select * into previous from public.meeting_slots s
    where s.conference_id = the_conference and s.booked_student_id = child;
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
    perform 1 from public.conferences c where c.id = the_conference for update;
    select * into slot from public.meeting_slots s where s.id = p_slot;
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

revoke all on public.conferences, public.meeting_slots from anon, authenticated, service_role;
grant select on public.conferences, public.meeting_slots to authenticated;
grant all on public.conferences, public.meeting_slots to service_role;

revoke all on function public.conference_class(uuid) from public, anon;
grant execute on function public.conference_class(uuid) to authenticated, service_role;
revoke all on function public.reopen_orphaned_booking(), public.limit_meeting_slots()
    from public, anon, authenticated, service_role;
revoke all on function public.create_conference(uuid, text, jsonb, text, text), public.delete_conference(uuid),
    public.book_meeting_slot(uuid, uuid), public.cancel_meeting_booking(uuid)
    from public, anon;
grant execute on function public.create_conference(uuid, text, jsonb, text, text), public.delete_conference(uuid),
    public.book_meeting_slot(uuid, uuid), public.cancel_meeting_booking(uuid)
    to authenticated;
