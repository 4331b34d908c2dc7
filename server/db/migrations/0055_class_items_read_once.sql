-- Sheets, items, claims, conferences and slots were read under policies that asked, row by row,
-- whether the caller may read the row's class (and first looked the class up through the row's
-- sheet, item or conference). The sign-ups screen of a class with 100 sheets of 10 items and 20
-- conferences of 80 slots spent seconds in those checks. The policies now compare each row's
-- class with sets worked out once per statement, by the very same per-class rules, over the
-- classes of the workspaces the caller belongs to (every rule needs workspace access, so no
-- class outside them can pass).

create or replace function public.class_items_classes(p_staff_only boolean, p_family_only boolean) returns uuid[]
language sql stable security definer set search_path = ''
as $$
  select coalesce(array_agg(c.id), '{}')
  from public.classes c
  where c.org_id in (select m.org_id from public.memberships m where m.user_id = (select auth.uid()))
    and case
      when p_staff_only then public.is_class_items_staff(c.id)
      when p_family_only then public.is_class_family(c.id)
      else public.can_read_class_items(c.id)
    end
$$;

revoke all on function public.class_items_classes(boolean, boolean) from public, anon;
grant execute on function public.class_items_classes(boolean, boolean) to authenticated, service_role;

drop policy signup_sheets_read on public.signup_sheets;
create policy signup_sheets_read on public.signup_sheets
    for select to authenticated
    using (class_id = any ((select public.class_items_classes(false, false))::uuid[]));

drop policy signup_items_read on public.signup_items;
create policy signup_items_read on public.signup_items
    for select to authenticated
    using (exists (select 1 from public.signup_sheets s
                   where s.id = sheet_id and s.class_id = any ((select public.class_items_classes(false, false))::uuid[])));

drop policy signup_claims_read_staff on public.signup_claims;
create policy signup_claims_read_staff on public.signup_claims
    for select to authenticated
    using (exists (select 1 from public.signup_items i join public.signup_sheets s on s.id = i.sheet_id
                   where i.id = item_id and s.class_id = any ((select public.class_items_classes(true, false))::uuid[])));

drop policy signup_claims_read_own on public.signup_claims;
create policy signup_claims_read_own on public.signup_claims
    for select to authenticated
    using (user_id = (select auth.uid())
           and exists (select 1 from public.signup_items i join public.signup_sheets s on s.id = i.sheet_id
                       where i.id = item_id and s.class_id = any ((select public.class_items_classes(false, true))::uuid[])));

drop policy conferences_read on public.conferences;
create policy conferences_read on public.conferences
    for select to authenticated
    using (class_id = any ((select public.class_items_classes(false, false))::uuid[]));

drop policy meeting_slots_read on public.meeting_slots;
create policy meeting_slots_read on public.meeting_slots
    for select to authenticated
    using (exists (select 1 from public.conferences c
                   where c.id = conference_id and c.class_id = any ((select public.class_items_classes(false, false))::uuid[])));
