-- Sign-up sheets: a class's list of things families can bring or help with, each needing a
-- number of people or things, and the families' claims on them.
--
-- Who reads (whole rows, so `select=*` keeps working):
--   * staff who teach the class and the workspace's coordinators: every sheet, item and claim;
--   * a family member with unrestricted access to an active student of the class: every sheet
--     and item, and only their own claims (families see how much is left, not who signed up);
--   * nobody else: administrators who do not teach the class, restricted family members,
--     families of other classes, other workspaces, anonymous callers.
-- Nothing is written directly: the procedures below hold every rule, and keep each item's
-- `claimed` equal to the sum of its claims whoever removes a row (a deleted sheet, item, account).

create table public.signup_sheets (
    id uuid primary key default gen_random_uuid(),
    class_id uuid not null references public.classes (id) on delete cascade,
    title text not null check (title = trim(title) and length(title) between 1 and 140),
    description text check (description = trim(description) and length(description) between 1 and 2000),
    event_at timestamptz,
    closed_at timestamptz,
    source_language text not null default 'en',
    translations jsonb check (translations is null or jsonb_typeof(translations) = 'object'),
    created_at timestamptz not null default now(),
    -- Not a profile reference, so an embed of `profiles` from a sheet stays unambiguous.
    created_by uuid references auth.users (id) on delete set null
);
create index signup_sheets_class_idx on public.signup_sheets (class_id, created_at desc);

create table public.signup_items (
    id uuid primary key default gen_random_uuid(),
    sheet_id uuid not null references public.signup_sheets (id) on delete cascade,
    label text not null check (label = trim(label) and length(label) between 1 and 140),
    needed integer not null check (needed between 1 and 200),
    claimed integer not null default 0,
    -- Positions 0 to 49, one item each: a sheet holds at most 50 items.
    position integer not null check (position between 0 and 49),
    unique (sheet_id, position),
    constraint signup_items_claimed_within_needed check (claimed between 0 and needed)
);

create table public.signup_claims (
    id uuid primary key default gen_random_uuid(),
    item_id uuid not null references public.signup_items (id) on delete cascade,
    user_id uuid not null references public.profiles (id) on delete cascade,
    quantity integer not null check (quantity >= 1),
    note text check (note = trim(note) and length(note) between 1 and 500),
    student_id uuid references public.students (id) on delete set null,
    created_at timestamptz not null default now(),
    unique (item_id, user_id)
);
create index signup_claims_user_idx on public.signup_claims (user_id);
create index signup_claims_student_idx on public.signup_claims (student_id);

-- Helpers shared with the conferences of the next migration. Security definer like the other
-- visibility helpers, each keyed to the caller's own id.

-- Whether the caller may create, close and delete a class's sheets and conferences: staff who
-- teach the class and may post to it, or a coordinator of its workspace.
create or replace function public.may_manage_class_items(p_class uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select exists (
    select 1 from public.classes c
    where c.id = p_class and public.has_workspace_access(c.org_id)
      and (public.active_role(c.org_id) = 'sped_coordinator'
           or (public.active_role(c.org_id) in ('school_admin', 'case_manager', 'service_provider', 'gen_ed_teacher')
               and public.is_class_staff(c.id))))
$$;

-- Whether the caller is a family member of an active student in the class, with access not
-- restricted.
create or replace function public.is_class_family(p_class uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select exists (
    select 1 from public.class_enrollments e
    where e.class_id = p_class and public.is_student_guardian(e.student_id))
$$;

-- Whether the caller is staff who reads everything of the class's sheets and conferences.
create or replace function public.is_class_items_staff(p_class uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select public.is_class_staff(p_class) or exists (
    select 1 from public.classes c
    where c.id = p_class and public.has_workspace_access(c.org_id)
      and public.active_role(c.org_id) = 'sped_coordinator')
$$;

create or replace function public.can_read_class_items(p_class uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select public.is_class_items_staff(p_class) or public.is_class_family(p_class)
$$;

create or replace function public.signup_sheet_class(p_sheet uuid) returns uuid
language sql stable security definer set search_path = ''
as $$
  select s.class_id from public.signup_sheets s where s.id = p_sheet
$$;

create or replace function public.signup_item_class(p_item uuid) returns uuid
language sql stable security definer set search_path = ''
as $$
  select s.class_id from public.signup_items i join public.signup_sheets s on s.id = i.sheet_id
  where i.id = p_item
$$;

alter table public.signup_sheets enable row level security;
alter table public.signup_items enable row level security;
alter table public.signup_claims enable row level security;

create policy signup_sheets_read on public.signup_sheets
    for select to authenticated
    using (public.can_read_class_items(class_id));

create policy signup_items_read on public.signup_items
    for select to authenticated
    using (public.can_read_class_items(public.signup_sheet_class(sheet_id)));

create policy signup_claims_read_staff on public.signup_claims
    for select to authenticated
    using (public.is_class_items_staff(public.signup_item_class(item_id)));

create policy signup_claims_read_own on public.signup_claims
    for select to authenticated
    using (user_id = (select auth.uid()) and public.is_class_family(public.signup_item_class(item_id)));

-- The item's total follows its claims, however a claim is added, changed or removed (also by a
-- cascade from a deleted account). An item being deleted itself is simply not found.
create or replace function public.sync_signup_item_claimed() returns trigger
language plpgsql security definer set search_path = ''
as $$
declare
    item uuid := case when tg_op = 'DELETE' then old.item_id else new.item_id end;
begin
    update public.signup_items i
    set claimed = (select coalesce(sum(c.quantity), 0) from public.signup_claims c where c.item_id = i.id)
    where i.id = item;
    if tg_op = 'UPDATE' and old.item_id <> new.item_id then
        update public.signup_items i
        set claimed = (select coalesce(sum(c.quantity), 0) from public.signup_claims c where c.item_id = i.id)
        where i.id = old.item_id;
    end if;
    return null;
end
$$;

create trigger signup_claims_sync_claimed
    after insert or update or delete on public.signup_claims
    for each row execute function public.sync_signup_item_claimed();

-- The activity log entry of a sheet or conference: ids and counts only, never titles or names.
create or replace function public.record_class_item_audit(p_class uuid, p_action text, p_entity text,
                                                          p_details jsonb)
returns void
language sql security definer set search_path = ''
as $$
  insert into public.audit_log (org_id, actor_id, action, entity_type, metadata)
  select c.org_id, (select auth.uid()), p_action, p_entity, p_details || jsonb_build_object('class_id', c.id)
  from public.classes c where c.id = p_class
$$;

-- Procedures.

create or replace function public.create_signup_sheet(p_class uuid, p_title text, p_items jsonb,
                                                      p_description text default null,
                                                      p_event_at timestamptz default null)
returns uuid
language plpgsql security definer set search_path = ''
as $$
declare
    me uuid := public.caller_id();
    clean_title text := public.clean_required_text(p_title, 140, 'The title');
    clean_description text := public.clean_optional_text(p_description, 2000, 'The details');
    item jsonb;
    item_count integer;
    needed_text text;
    new_sheet uuid;
begin
    if not public.may_manage_class_items(p_class) then
        raise exception 'You cannot create sign-up sheets for this class.' using errcode = '42501';
    end if;
    if exists (select 1 from public.classes c where c.id = p_class and c.archived_at is not null) then
        raise exception 'That class is archived.' using errcode = '22023';
    end if;
    if p_event_at is not null and p_event_at <= now() then
        raise exception 'Pick a date in the future, or turn off the date.' using errcode = '22023';
    end if;
    if p_items is null or jsonb_typeof(p_items) <> 'array' then
        raise exception 'The items must be a list.' using errcode = '22023';
    end if;
    item_count := jsonb_array_length(p_items);
    if item_count < 1 or item_count > 50 then
        raise exception 'A sign-up sheet needs 1 to 50 items.' using errcode = '22023';
    end if;
    for item in select value from jsonb_array_elements(p_items) loop
        if jsonb_typeof(item) <> 'object' then
            raise exception 'Each item needs a label and how many are needed.' using errcode = '22023';
        end if;
        perform public.clean_required_text(item ->> 'label', 140, 'Each item''s label');
        needed_text := item ->> 'needed';
        if jsonb_typeof(item -> 'needed') is distinct from 'number' or needed_text !~ '^[0-9]{1,3}$'
           or needed_text::integer not between 1 and 200 then
            raise exception 'Each item needs 1 to 200.' using errcode = '22023';
        end if;
    end loop;

    insert into public.signup_sheets (class_id, title, description, event_at, source_language, created_by)
    values (p_class, clean_title, clean_description, p_event_at,
            coalesce((select p.preferred_language from public.profiles p where p.id = me), 'en'), me)
    returning id into new_sheet;
    insert into public.signup_items (sheet_id, label, needed, position)
    select new_sheet, trim(e.value ->> 'label'), (e.value ->> 'needed')::integer, (e.ordinality - 1)::integer
    from jsonb_array_elements(p_items) with ordinality e;
    perform public.record_class_item_audit(p_class, 'create', 'signup_sheets',
                                           jsonb_build_object('id', new_sheet, 'items', item_count));
    return new_sheet;
end
$$;

-- A sheet the caller may manage, locked, or the error that says why not. Unreadable sheets read
-- as missing, so nobody learns that a sheet of another class exists.
create or replace function public.managed_signup_sheet(p_sheet uuid) returns public.signup_sheets
language plpgsql security definer set search_path = ''
as $$
declare
    sheet public.signup_sheets;
begin
    perform public.caller_id();
    select * into sheet from public.signup_sheets s where s.id = p_sheet for update;
    if sheet.id is null or not public.can_read_class_items(sheet.class_id) then
        raise exception 'That sign-up sheet no longer exists.' using errcode = 'P0002';
    end if;
    if not public.may_manage_class_items(sheet.class_id) then
        raise exception 'Only the class''s teachers can change this sign-up sheet.' using errcode = '42501';
    end if;
    return sheet;
end
$$;

create or replace function public.set_signup_sheet_closed(p_sheet uuid, p_closed boolean) returns void
language plpgsql security definer set search_path = ''
as $$
declare
    sheet public.signup_sheets := public.managed_signup_sheet(p_sheet);
begin
    if p_closed is null then
        raise exception 'Say whether sign-ups are closed.' using errcode = '22023';
    end if;
    if p_closed = (sheet.closed_at is not null) then
        return;
    end if;
    update public.signup_sheets set closed_at = case when p_closed then now() end where id = sheet.id;
    perform public.record_class_item_audit(sheet.class_id, case when p_closed then 'close' else 'reopen' end,
                                           'signup_sheets', jsonb_build_object('id', sheet.id));
end
$$;

create or replace function public.delete_signup_sheet(p_sheet uuid) returns void
language plpgsql security definer set search_path = ''
as $$
declare
    sheet public.signup_sheets := public.managed_signup_sheet(p_sheet);
    claim_count integer;
begin
    select count(*) into claim_count from public.signup_claims c
    join public.signup_items i on i.id = c.item_id where i.sheet_id = sheet.id;
    delete from public.signup_sheets where id = sheet.id;
    perform public.record_class_item_audit(sheet.class_id, 'delete', 'signup_sheets',
                                           jsonb_build_object('id', sheet.id, 'claims', claim_count));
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
    if item.id is null or not public.can_read_class_items(sheet.class_id) then
        raise exception 'That sign-up item no longer exists.' using errcode = 'P0002';
    end if;
    if not public.is_class_family(sheet.class_id) then
        raise exception 'Only families of the class can sign up.' using errcode = '42501';
    end if;
    if sheet.closed_at is not null or sheet.event_at <= now() then
        raise exception 'Sign-ups are closed' using errcode = 'P0001';
    end if;
end
$$;

create or replace function public.claim_signup_item(p_item uuid, p_quantity integer,
                                                    p_note text default null, p_student uuid default null)
returns void
language plpgsql security definer set search_path = ''
as $$
declare
    me uuid := public.caller_id();
    target record := public.open_signup_item(p_item);
    clean_note text := public.clean_optional_text(p_note, 500, 'The note');
    mine integer;
begin
    if p_quantity is null or p_quantity < 1 then
        raise exception 'The quantity must be 1 or more.' using errcode = '22023';
    end if;
    if p_student is not null and not exists (
        select 1 from public.class_enrollments e
        where e.class_id = (target.sheet).class_id and e.student_id = p_student
          and public.is_student_guardian(p_student)) then
        raise exception 'That child is not yours in this class.' using errcode = '22023';
    end if;
    select c.quantity into mine from public.signup_claims c where c.item_id = p_item and c.user_id = me;
    if (target.item).claimed - coalesce(mine, 0) + p_quantity > (target.item).needed then
        raise exception 'All filled. Thank you!' using errcode = 'P0001';
    end if;
    insert into public.signup_claims as c (item_id, user_id, quantity, note, student_id)
    values (p_item, me, p_quantity, clean_note, p_student)
    on conflict (item_id, user_id) do update
        set quantity = excluded.quantity,
            note = coalesce(excluded.note, c.note),
            student_id = coalesce(excluded.student_id, c.student_id);
end
$$;

create or replace function public.release_signup_claim(p_item uuid) returns void
language plpgsql security definer set search_path = ''
as $$
declare
    me uuid := public.caller_id();
    target record := public.open_signup_item(p_item);
begin
    delete from public.signup_claims c where c.item_id = (target.item).id and c.user_id = me;
end
$$;

-- Reads through the policies; every write goes through the procedures.
revoke all on public.signup_sheets, public.signup_items, public.signup_claims from anon, authenticated, service_role;
grant select on public.signup_sheets, public.signup_items, public.signup_claims to authenticated;
grant all on public.signup_sheets, public.signup_items, public.signup_claims to service_role;

revoke all on function public.may_manage_class_items(uuid), public.is_class_family(uuid),
    public.is_class_items_staff(uuid), public.can_read_class_items(uuid),
    public.signup_sheet_class(uuid), public.signup_item_class(uuid)
    from public, anon;
grant execute on function public.may_manage_class_items(uuid), public.is_class_family(uuid),
    public.is_class_items_staff(uuid), public.can_read_class_items(uuid),
    public.signup_sheet_class(uuid), public.signup_item_class(uuid)
    to authenticated, service_role;
revoke all on function public.sync_signup_item_claimed(), public.record_class_item_audit(uuid, text, text, jsonb),
    public.managed_signup_sheet(uuid), public.open_signup_item(uuid)
    from public, anon, authenticated, service_role;
revoke all on function public.create_signup_sheet(uuid, text, jsonb, text, timestamptz),
    public.set_signup_sheet_closed(uuid, boolean), public.delete_signup_sheet(uuid),
    public.claim_signup_item(uuid, integer, text, uuid), public.release_signup_claim(uuid)
    from public, anon;
grant execute on function public.create_signup_sheet(uuid, text, jsonb, text, timestamptz),
    public.set_signup_sheet_closed(uuid, boolean), public.delete_signup_sheet(uuid),
    public.claim_signup_item(uuid, integer, text, uuid), public.release_signup_claim(uuid)
    to authenticated;
