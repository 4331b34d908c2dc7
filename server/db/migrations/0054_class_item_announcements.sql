-- Announcing a new sign-up sheet or conference to the families of its class: once per item, and
-- only by someone who may manage the class's items, so nobody can mail a class over and over.
--
-- The `on-content` function calls the kind's `announce(p_id)` as the caller, which records the
-- announcement and answers the families' languages (null when it was announced before, 42501
-- when the caller may not announce it). It translates the item into those languages, then calls
-- the kind's `mail(p_id)` as the service role, which queues one mail per family member in
-- app_private.outgoing_mail, the title in their language where a translation is stored. When the
-- server stops before that (or its queue is full), the job `mail_class_item_announcements`
-- queues the mail a few minutes later, untranslated titles in the original.

alter table app_private.content_kinds
    add column announce regprocedure,
    add column mail regprocedure,
    add constraint content_kinds_announce_with_mail check ((announce is null) = (mail is null));

create table app_private.class_item_announcements (
    item_kind text not null check (item_kind in ('signup_sheet', 'conference')),
    item_id uuid not null,
    announced_at timestamptz not null default now(),
    announced_by uuid references auth.users (id) on delete set null,
    mailed_at timestamptz,
    primary key (item_kind, item_id)
);
create index class_item_announcements_unmailed_idx on app_private.class_item_announcements (announced_at)
    where mailed_at is null;

-- The family members who hear of a class's items: unrestricted guardians, with an active
-- membership of the workspace, of an active student enrolled in the class.
create or replace function app_private.class_family_members(p_class uuid) returns setof uuid
language sql stable security definer set search_path = ''
as $$
  select distinct g.user_id
  from public.class_enrollments e
  join public.students s on s.id = e.student_id and s.archived_at is null
  join public.student_guardians g on g.student_id = s.id and not g.access_restricted
  join public.memberships m on m.user_id = g.user_id and m.org_id = s.org_id and m.status = 'active'
  where e.class_id = p_class
$$;

-- Records the announcement of one item of the class by the caller; answers the languages
-- (other than the item's own) its families read, or null when it was announced already.
create or replace function app_private.announce_class_item(p_kind text, p_id uuid, p_class uuid,
                                                           p_source_language text) returns jsonb
language plpgsql security definer set search_path = ''
as $$
begin
    if p_class is null or not public.may_manage_class_items(p_class) then
        raise exception 'You cannot announce this to the class.' using errcode = '42501';
    end if;
    insert into app_private.class_item_announcements (item_kind, item_id, announced_by)
    values (p_kind, p_id, auth.uid())
    on conflict do nothing;
    if not found then
        return null;
    end if;
    return jsonb_build_object('languages', coalesce((
        select jsonb_agg(distinct p.preferred_language)
        from app_private.class_family_members(p_class) f(user_id)
        join public.profiles p on p.id = f.user_id
        where p.preferred_language is not null and p.preferred_language <> p_source_language), '[]'::jsonb));
end
$$;

create or replace function app_private.announce_signup_sheet(p_id uuid) returns jsonb
language sql security definer set search_path = ''
as $$
  select app_private.announce_class_item('signup_sheet', p_id,
                                         (select s.class_id from public.signup_sheets s where s.id = p_id),
                                         (select s.source_language from public.signup_sheets s where s.id = p_id))
$$;

create or replace function app_private.announce_conference(p_id uuid) returns jsonb
language sql security definer set search_path = ''
as $$
  select app_private.announce_class_item('conference', p_id,
                                         (select c.class_id from public.conferences c where c.id = p_id),
                                         (select c.source_language from public.conferences c where c.id = p_id))
$$;

-- Marks an announcement as mailed; true only for the one call that does (the row is locked, so
-- a second caller waits and then finds it mailed).
create or replace function app_private.take_class_item_mailing(p_kind text, p_id uuid) returns boolean
language sql security definer set search_path = ''
as $$
  with taken as (
      update app_private.class_item_announcements a set mailed_at = now()
      where a.item_kind = p_kind and a.item_id = p_id and a.mailed_at is null
      returning 1)
  select exists (select 1 from taken)
$$;

-- Queues the announcement mail of a sheet, once; answers how many mails were queued.
create or replace function app_private.mail_signup_sheet(p_id uuid) returns integer
language plpgsql security definer set search_path = ''
as $$
declare
    queued integer;
begin
    if not app_private.take_class_item_mailing('signup_sheet', p_id) then
        return 0;
    end if;
    insert into app_private.outgoing_mail (user_id, kind, subject, body, link)
    select f.user_id, 'signup_announcement',
           left('Sign-up: ' || t.title, 300),
           left(cl.name || ': your child''s teacher asks families to sign up for "' || t.title || '".'
                || case when s.event_at is not null
                        then E'\nWhen: ' || to_char(s.event_at at time zone o.time_zone, 'FMDay, FMMonth FMDD') else '' end
                || E'\nOpen Velmora to see what is still needed and sign up.', 4000),
           '/signups'
    from public.signup_sheets s
    join public.classes cl on cl.id = s.class_id
    join public.organizations o on o.id = cl.org_id
    cross join lateral app_private.class_family_members(s.class_id) f(user_id)
    join public.profiles p on p.id = f.user_id
    cross join lateral (select coalesce(s.translations -> p.preferred_language ->> 'title', s.title) as title) t
    where s.id = p_id;
    get diagnostics queued = row_count;
    return queued;
end
$$;

-- Queues the announcement mail of a conference, once.
create or replace function app_private.mail_conference(p_id uuid) returns integer
language plpgsql security definer set search_path = ''
as $$
declare
    queued integer;
begin
    if not app_private.take_class_item_mailing('conference', p_id) then
        return 0;
    end if;
    insert into app_private.outgoing_mail (user_id, kind, subject, body, link)
    select f.user_id, 'conference_announcement',
           left('Conference times: ' || t.title, 300),
           left(cl.name || ': conference times are open for "' || t.title || '".'
                || E'\nOpen Velmora to pick a time that works for you.', 4000),
           '/signups'
    from public.conferences c
    join public.classes cl on cl.id = c.class_id
    cross join lateral app_private.class_family_members(c.class_id) f(user_id)
    join public.profiles p on p.id = f.user_id
    cross join lateral (select coalesce(c.translations -> p.preferred_language ->> 'title', c.title) as title) t
    where c.id = p_id;
    get diagnostics queued = row_count;
    return queued;
end
$$;

update app_private.content_kinds
set announce = 'app_private.announce_signup_sheet(uuid)', mail = 'app_private.mail_signup_sheet(uuid)'
where body_key = 'signupSheetId';
update app_private.content_kinds
set announce = 'app_private.announce_conference(uuid)', mail = 'app_private.mail_conference(uuid)'
where body_key = 'conferenceId';

-- Announcements whose mail the server did not queue within a few minutes of the announcement
-- (it stopped, or its translation queue was full): queued now. An item deleted since is skipped.
create or replace function app_private.mail_class_item_announcements(p_batch integer) returns integer
language plpgsql security definer set search_path = ''
as $$
declare
    late record;
    done integer := 0;
begin
    for late in
        select a.item_kind, a.item_id from app_private.class_item_announcements a
        where a.mailed_at is null and a.announced_at < now() - interval '3 minutes'
        order by a.announced_at
        limit greatest(p_batch, 0)
        for update skip locked
    loop
        if late.item_kind = 'signup_sheet' then
            perform app_private.mail_signup_sheet(late.item_id);
        else
            perform app_private.mail_conference(late.item_id);
        end if;
        -- Marked even when the item is gone, so it is not looked at again.
        update app_private.class_item_announcements set mailed_at = coalesce(mailed_at, now())
        where item_kind = late.item_kind and item_id = late.item_id;
        done := done + 1;
    end loop;
    return done;
end
$$;

insert into app_private.scheduled_jobs (name, procedure, interval_seconds, batch_size)
values ('mail_class_item_announcements', 'app_private.mail_class_item_announcements(integer)', 60, 100);

revoke all on function app_private.class_family_members(uuid),
    app_private.announce_class_item(text, uuid, uuid, text), app_private.announce_signup_sheet(uuid),
    app_private.announce_conference(uuid), app_private.take_class_item_mailing(text, uuid),
    app_private.mail_signup_sheet(uuid), app_private.mail_conference(uuid),
    app_private.mail_class_item_announcements(integer) from public;
grant execute on function app_private.announce_signup_sheet(uuid), app_private.announce_conference(uuid)
    to authenticated;
grant execute on function app_private.mail_signup_sheet(uuid), app_private.mail_conference(uuid),
    app_private.mail_class_item_announcements(integer) to service_role;
