-- Sheets and conferences as content the `on-content` server function translates, and the
-- reminder each booked family gets the day before its conference time.

-- The languages a profile may prefer, for checking the keys of stored translations.
create or replace function app_private.is_content_language(p_language text) returns boolean
language sql immutable set search_path = ''
as $$
  select p_language in ('en', 'es', 'zh', 'zh-Hant', 'vi', 'ar', 'tl', 'ko', 'ru', 'ht', 'pt',
                        'fr', 'so', 'hmn', 'uk', 'ps', 'fa', 'sw', 'ja', 'hi')
$$;

-- A sheet's texts as the caller reads them (row-level security decides; null when unreadable).
-- Item labels are the fields "item:<item id>", so a translation of them comes back by id.
create or replace function app_private.signup_sheet_content(p_id uuid) returns jsonb
language sql stable security invoker set search_path = ''
as $$
  select jsonb_build_object(
    'source_language', s.source_language,
    'texts', jsonb_strip_nulls(jsonb_build_object('title', s.title, 'description', s.description))
             || coalesce((select jsonb_object_agg('item:' || i.id, i.label)
                          from public.signup_items i where i.sheet_id = s.id), '{}'::jsonb),
    'translations', s.translations)
  from public.signup_sheets s where s.id = p_id
$$;

-- Merges new translations {language: {field: text}} into the sheet's stored shape
-- {language: {title, description, items: {item id: label}}}; unknown languages, fields and items
-- are dropped. Returns the whole stored column.
create or replace function app_private.store_signup_sheet_translations(p_id uuid, p_translations jsonb)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    stored jsonb;
    language text;
    fields jsonb;
    entry jsonb;
    item_labels jsonb;
begin
    select coalesce(s.translations, '{}'::jsonb) into stored from public.signup_sheets s where s.id = p_id for update;
    if stored is null then
        return null;
    end if;
    for language, fields in select key, value from jsonb_each(coalesce(p_translations, '{}'::jsonb)) loop
        continue when not app_private.is_content_language(language) or jsonb_typeof(fields) <> 'object';
        entry := coalesce(stored -> language, '{}'::jsonb);
        if jsonb_typeof(fields -> 'title') = 'string' then
            entry := entry || jsonb_build_object('title', fields -> 'title');
        end if;
        if jsonb_typeof(fields -> 'description') = 'string' then
            entry := entry || jsonb_build_object('description', fields -> 'description');
        end if;
        select jsonb_object_agg(i.id, fields -> ('item:' || i.id)) into item_labels
        from public.signup_items i
        where i.sheet_id = p_id and jsonb_typeof(fields -> ('item:' || i.id)) = 'string';
        if item_labels is not null then
            entry := entry || jsonb_build_object('items', coalesce(entry -> 'items', '{}'::jsonb) || item_labels);
        end if;
        stored := stored || jsonb_build_object(language, entry);
    end loop;
    update public.signup_sheets set translations = stored where id = p_id;
    return stored;
end
$$;

create or replace function app_private.conference_content(p_id uuid) returns jsonb
language sql stable security invoker set search_path = ''
as $$
  select jsonb_build_object(
    'source_language', c.source_language,
    'texts', jsonb_strip_nulls(jsonb_build_object('title', c.title, 'notes', c.notes)),
    'translations', c.translations)
  from public.conferences c where c.id = p_id
$$;

-- Merges into a conference's stored shape {language: {title, notes}}.
create or replace function app_private.store_conference_translations(p_id uuid, p_translations jsonb)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    stored jsonb;
    language text;
    fields jsonb;
    entry jsonb;
begin
    select coalesce(c.translations, '{}'::jsonb) into stored from public.conferences c where c.id = p_id for update;
    if stored is null then
        return null;
    end if;
    for language, fields in select key, value from jsonb_each(coalesce(p_translations, '{}'::jsonb)) loop
        continue when not app_private.is_content_language(language) or jsonb_typeof(fields) <> 'object';
        entry := coalesce(stored -> language, '{}'::jsonb);
        if jsonb_typeof(fields -> 'title') = 'string' then
            entry := entry || jsonb_build_object('title', fields -> 'title');
        end if;
        if jsonb_typeof(fields -> 'notes') = 'string' then
            entry := entry || jsonb_build_object('notes', fields -> 'notes');
        end if;
        stored := stored || jsonb_build_object(language, entry);
    end loop;
    update public.conferences set translations = stored where id = p_id;
    return stored;
end
$$;

insert into app_private.content_kinds (body_key, source, store) values
  ('signupSheetId', 'app_private.signup_sheet_content(uuid)', 'app_private.store_signup_sheet_translations(uuid, jsonb)'),
  ('conferenceId', 'app_private.conference_content(uuid)', 'app_private.store_conference_translations(uuid, jsonb)');

-- Default privileges set per schema cannot take back the execute right every function gets from
-- public, so each function here says who may run it.
revoke all on function app_private.is_content_language(text), app_private.signup_sheet_content(uuid),
    app_private.conference_content(uuid), app_private.store_signup_sheet_translations(uuid, jsonb),
    app_private.store_conference_translations(uuid, jsonb) from public;
grant execute on function app_private.signup_sheet_content(uuid), app_private.conference_content(uuid)
    to authenticated, service_role;
grant execute on function app_private.store_signup_sheet_translations(uuid, jsonb),
    app_private.store_conference_translations(uuid, jsonb) to service_role;
grant execute on function app_private.is_content_language(text) to authenticated, service_role;

-- Mail the database asks the server to send: one row per message, addressed to a person (the
-- address is looked up when it is sent, so a changed address is honoured), with its texts in the
-- person's language where there is one. The server's mail sender takes unsent rows, hands them
-- to its mailer (which escapes the texts for the HTML part) and sets `sent_at`.
create table if not exists app_private.outgoing_mail (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null references public.profiles (id) on delete cascade,
    kind text not null check (kind ~ '^[a-z][a-z_]{0,40}$'),
    subject text not null check (length(subject) between 1 and 300),
    body text not null check (length(body) between 1 and 4000),
    link text check (link ~ '^/[A-Za-z0-9/_-]*$'),
    created_at timestamptz not null default now(),
    sent_at timestamptz
);
create index if not exists outgoing_mail_unsent_idx on app_private.outgoing_mail (created_at) where sent_at is null;
grant usage on schema app_private to service_role;
grant select, update (sent_at) on app_private.outgoing_mail to service_role;

-- Queues the reminder of every booking whose time starts within the next day and that was booked
-- before that day began (a time booked the same day needs no reminder), at most p_batch of them.
-- The time is written in the workspace's time zone; the title in the family's language when a
-- translation is stored.
create or replace function app_private.send_conference_reminders(p_batch integer) returns integer
language plpgsql security definer set search_path = ''
as $$
declare
    done integer;
begin
    with due as (
        select s.id from public.meeting_slots s
        where s.booked_by is not null and s.reminded_at is null
          and s.starts_at > now() and s.starts_at <= now() + interval '1 day'
          and s.booked_at <= s.starts_at - interval '1 day'
        order by s.starts_at
        limit greatest(p_batch, 0)
        for update skip locked
    ), marked as (
        update public.meeting_slots s set reminded_at = now()
        from due where s.id = due.id
        returning s.id, s.conference_id, s.starts_at, s.booked_by
    )
    insert into app_private.outgoing_mail (user_id, kind, subject, body, link)
    select m.booked_by, 'conference_reminder',
           left('Reminder: ' || coalesce(c.translations -> p.preferred_language ->> 'title', c.title), 300),
           'Your conference time for ' || cl.name || ' is '
             || to_char(m.starts_at at time zone o.time_zone, 'FMDay, FMMonth FMDD "at" FMHH12:MI AM')
             || ' (' || o.time_zone || ').'
             || coalesce(' Where: ' || c.location, ''),
           '/signups'
    from marked m
    join public.conferences c on c.id = m.conference_id
    join public.classes cl on cl.id = c.class_id
    join public.organizations o on o.id = cl.org_id
    join public.profiles p on p.id = m.booked_by;
    get diagnostics done = row_count;
    return done;
end
$$;

insert into app_private.scheduled_jobs (name, procedure, interval_seconds, batch_size)
values ('send_conference_reminders', 'app_private.send_conference_reminders(integer)', 300, 500);
revoke all on function app_private.send_conference_reminders(integer) from public;
grant execute on function app_private.send_conference_reminders(integer) to service_role;
