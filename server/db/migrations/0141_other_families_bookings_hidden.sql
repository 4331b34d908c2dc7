-- Conference times as each reader may see them. Families used to read every time of their
-- class's conferences whole, so another family's booking came back with that family member's
-- user id and their child's id (the names stayed hidden, the ids did not).
--
-- The table now serves whole rows only to whoever may see the booking: the class's staff, and the
-- family that booked it (the member who booked, or another unrestricted family member of the
-- child). The change feed and direct reads go through these policies. The screens read
-- `meeting_slots_shown`, which lists every time of the conferences the reader may see; a time
-- booked by another family shows as taken with a fixed marker in `booked_by` (a user id nobody
-- has, so the booker's name embeds as nothing) and without its child or the moment it was booked.

drop policy meeting_slots_read on public.meeting_slots;

create policy meeting_slots_read_staff on public.meeting_slots
    for select to authenticated
    using (exists (select 1 from public.conferences c
                   where c.id = conference_id and c.class_id = any ((select public.class_items_classes(true, false))::uuid[])));

create policy meeting_slots_read_own_booking on public.meeting_slots
    for select to authenticated
    using ((booked_by = (select auth.uid()) or public.is_student_guardian(booked_student_id))
           and exists (select 1 from public.conferences c
                       where c.id = conference_id
                         and c.class_id = any ((select public.class_items_classes(false, true))::uuid[])));

-- Runs with its owner's rights, so its own condition decides which rows anyone reads: the very
-- rule the conferences themselves are read by. The barrier keeps a reader's filters from being
-- evaluated before that condition and before the masking.
create view public.meeting_slots_shown with (security_barrier = true) as
select s.id, s.conference_id, s.starts_at, s.ends_at, s.location,
       case when whole.visible then s.booked_by
            when s.booked_by is not null then '00000000-0000-0000-0000-000000000000'::uuid end as booked_by,
       case when whole.visible then s.booked_at end as booked_at,
       case when whole.visible then s.booked_student_id end as booked_student_id
from public.meeting_slots s
join public.conferences c on c.id = s.conference_id
cross join lateral (
    select c.class_id = any ((select public.class_items_classes(true, false))::uuid[])
           or s.booked_by = (select auth.uid())
           or public.is_student_guardian(s.booked_student_id) as visible
) whole
where c.class_id = any ((select public.class_items_classes(false, false))::uuid[]);

revoke all on public.meeting_slots_shown from public, anon, authenticated, service_role;
grant select on public.meeting_slots_shown to authenticated, service_role;
