-- Remote procedures for class updates: creating one (with its photos and tags, checking photo
-- consent again from the database), acknowledging, recording first sight and counting reach.
-- Also the bucket of photos, the content kind `postId` for translation, and the job that makes
-- scheduled updates appear and be announced at their time.

-- Whether the caller may post to the class: a role that may post, in a workspace they can see,
-- to a class that is not archived. For the whole class they must also teach it or be a
-- coordinator or school administrator there.
create or replace function public.can_post_to_class(p_class uuid, p_audience text default 'tagged')
returns boolean
language sql stable security definer set search_path = ''
as $$
  select coalesce((
    select public.has_workspace_access(c.org_id)
       and coalesce(public.active_role(c.org_id), '') in
           ('school_admin', 'sped_coordinator', 'case_manager', 'service_provider', 'gen_ed_teacher')
       and (p_audience = 'tagged' or public.is_class_staff(c.id)
            or public.active_role(c.org_id) in ('sped_coordinator', 'school_admin'))
    from public.classes c where c.id = p_class and c.archived_at is null), false)
$$;

-- Display names joined for a message ("Maya, Zoe").
create or replace function app_private.student_names(p_students uuid[]) returns text
language sql stable security definer set search_path = ''
as $$
  select string_agg(coalesce(s.preferred_name, s.first_name) || ' ' || s.last_name, ', '
                    order by s.first_name, s.last_name)
  from public.students s where s.id = any (p_students)
$$;

-- Scheduled posts still to be announced, by due time.
create table app_private.post_announcements_due (
    post_id uuid primary key references public.posts (id) on delete cascade,
    due_at timestamptz not null
);
create index post_announcements_due_at_idx on app_private.post_announcements_due (due_at);

create or replace function public.create_post(
    p_class uuid, p_kind text, p_body text, p_title text default null, p_audience text default 'class',
    p_tagged uuid[] default '{}', p_media jsonb default '[]', p_require_ack boolean default false,
    p_no_students_pictured boolean default false, p_publish_at timestamptz default null)
returns uuid
language plpgsql security definer set search_path = ''
as $$
declare
    me uuid := public.caller_id();
    klass public.classes;
    tags uuid[] := array(select distinct t from unnest(coalesce(p_tagged, '{}')) t where t is not null);
    media jsonb := coalesce(p_media, '[]'::jsonb);
    media_count integer;
    entry jsonb;
    blocked uuid[];
    title text := public.clean_optional_text(p_title, 140, 'The title');
    body text := coalesce(p_body, '');
    language text;
    publish_at timestamptz := greatest(coalesce(p_publish_at, now()), now());
    new_post uuid;
begin
    select * into klass from public.classes c where c.id = p_class;
    if klass.id is null or not public.can_post_to_class(p_class, 'tagged') then
        raise exception 'You cannot post to this class.' using errcode = '42501';
    end if;
    if p_kind is null or p_kind not in ('update', 'announcement', 'urgent', 'daily_report', 'praise') then
        raise exception 'Unknown kind of update.' using errcode = '22023';
    end if;
    if p_audience is null or p_audience not in ('class', 'tagged') then
        raise exception 'The audience must be the class or the tagged students.' using errcode = '22023';
    end if;
    if p_audience = 'class' and not public.can_post_to_class(p_class, 'class') then
        raise exception 'Only the class''s teachers can post to the whole class.' using errcode = '42501';
    end if;
    if length(body) > 10000 then
        raise exception 'The message must be at most 10000 characters.' using errcode = '22023';
    end if;
    if exists (select 1 from unnest(tags) t
               where not exists (select 1 from public.class_enrollments e
                                 join public.students s on s.id = e.student_id and s.archived_at is null
                                 where e.class_id = p_class and e.student_id = t)
                  or not public.can_see_student(t)) then
        raise exception 'Tag only students of this class.' using errcode = '22023';
    end if;
    if p_audience = 'tagged' and cardinality(tags) = 0 then
        raise exception 'Tag at least one student.' using errcode = '22023';
    end if;

    if jsonb_typeof(media) <> 'array' then
        raise exception 'The photos must be a list.' using errcode = '22023';
    end if;
    media_count := jsonb_array_length(media);
    if media_count > 10 then
        raise exception 'At most 10 photos.' using errcode = '22023';
    end if;
    if trim(body) = '' and media_count = 0 then
        raise exception 'Add a message or at least one photo.' using errcode = '22023';
    end if;
    for entry in select value from jsonb_array_elements(media) loop
        if jsonb_typeof(entry) <> 'object' or entry ->> 'mime' is distinct from 'image/jpeg'
           or jsonb_typeof(entry -> 'width') <> 'number' or jsonb_typeof(entry -> 'height') <> 'number'
           or (entry ->> 'width')::numeric not between 1 and 2048 or (entry ->> 'height')::numeric not between 1 and 2048
           or (entry ->> 'width')::numeric <> trunc((entry ->> 'width')::numeric)
           or (entry ->> 'height')::numeric <> trunc((entry ->> 'height')::numeric) then
            raise exception 'Each photo must be a JPEG of at most 2048 by 2048 pixels.' using errcode = '22023';
        end if;
        if coalesce(entry ->> 'path', '') !~ ('^' || klass.org_id || '/' || klass.id || '/[0-9a-f-]{36}\.jpg$')
           or not exists (select 1 from storage.objects o
                          where o.bucket_id = 'post-media' and o.name = entry ->> 'path' and o.owner = me)
           or exists (select 1 from public.post_media m where m.storage_path = entry ->> 'path') then
            raise exception 'A photo was not uploaded for this class.' using errcode = '22023';
        end if;
    end loop;
    if (select count(distinct value ->> 'path') from jsonb_array_elements(media)) <> media_count then
        raise exception 'A photo was not uploaded for this class.' using errcode = '22023';
    end if;

    -- Photo consent, from the database: a photo never reaches a family who should not see a
    -- student without consent.
    if media_count > 0 then
        blocked := array(select s.id from public.students s
                         where s.id = any (tags) and s.media_consent <> 'granted');
        if p_audience = 'tagged' and cardinality(tags) > 1 and cardinality(blocked) > 0 then
            raise exception '% without photo consent; every tagged family would see these photos.',
                app_private.student_names(blocked) using errcode = '22023';
        elsif p_audience = 'class' and cardinality(tags) = 0 and not coalesce(p_no_students_pictured, false) then
            raise exception 'Tag every student in the photos.' using errcode = '22023';
        elsif p_audience = 'class' and cardinality(blocked) > 0 then
            raise exception '% without photo consent; send privately instead.',
                app_private.student_names(blocked) using errcode = '22023';
        end if;
    end if;

    select coalesce(p.preferred_language, 'en') into language from public.profiles p where p.id = me;
    insert into public.posts (org_id, class_id, author_id, kind, title, body, audience, require_ack,
                              no_students_pictured, published_at, source_language)
    values (klass.org_id, klass.id, me, p_kind, title, body, p_audience, coalesce(p_require_ack, false),
            media_count > 0 and cardinality(tags) = 0 and coalesce(p_no_students_pictured, false),
            publish_at, coalesce(language, 'en'))
    returning id into new_post;
    insert into public.post_tags (post_id, student_id) select new_post, t from unnest(tags) t;
    insert into public.post_media (post_id, storage_path, mime, width, height, position)
    select new_post, e.value ->> 'path', 'image/jpeg', (e.value ->> 'width')::integer,
           (e.value ->> 'height')::integer, (e.ordinality - 1)::integer
    from jsonb_array_elements(media) with ordinality e;
    if publish_at > now() then
        insert into app_private.post_announcements_due (post_id, due_at) values (new_post, publish_at);
    end if;
    if media_count > 0 then
        insert into public.audit_log (org_id, actor_id, action, entity_type, metadata)
        values (klass.org_id, me, 'create', 'posts', jsonb_build_object(
            'id', new_post, 'class_id', klass.id, 'photos', media_count, 'tagged', cardinality(tags),
            'audience', p_audience, 'no_students_pictured', coalesce(p_no_students_pictured, false),
            'scheduled', publish_at > now()));
    end if;
    return new_post;
exception when unique_violation then
    raise exception 'A photo was not uploaded for this class.' using errcode = '22023';
end
$$;

create or replace function public.acknowledge_post(p_post uuid) returns void
language plpgsql security definer set search_path = ''
as $$
begin
    if not public.reads_post_as_family(p_post) then
        raise exception 'You cannot acknowledge this update.' using errcode = '42501';
    end if;
    if not (select p.require_ack from public.posts p where p.id = p_post) then
        raise exception 'This update does not ask for acknowledgement.' using errcode = 'P0001';
    end if;
    insert into public.post_acknowledgements (post_id, user_id)
    values (p_post, public.caller_id())
    on conflict do nothing;
end
$$;

-- First sight of the posts the caller reads as family; anything else is skipped. Returns how
-- many were recorded for the first time.
create or replace function public.mark_posts_seen(p_posts uuid[]) returns integer
language plpgsql security definer set search_path = ''
as $$
declare
    recorded integer;
begin
    if cardinality(p_posts) > 200 then
        raise exception 'At most 200 updates at a time.' using errcode = '22023';
    end if;
    insert into public.post_seen (post_id, user_id)
    select distinct p, public.caller_id() from unnest(coalesce(p_posts, '{}')) p
    where public.reads_post_as_family(p)
    on conflict do nothing;
    get diagnostics recorded = row_count;
    return recorded;
end
$$;

-- For staff who read a post: how many families it was meant for (active students of its
-- audience with a family member whose access is not restricted) and how many of them saw it.
create or replace function public.post_reach(p_posts uuid[])
returns table (post_id uuid, families integer, seen integer)
language plpgsql stable security definer set search_path = ''
as $$
begin
    if cardinality(p_posts) > 200 then
        raise exception 'At most 200 updates at a time.' using errcode = '22023';
    end if;
    return query
    select p.id,
           count(s.id)::integer,
           count(s.id) filter (where exists (
               select 1 from public.student_guardians g
               join public.post_seen v on v.user_id = g.user_id and v.post_id = p.id
               where g.student_id = s.id and not g.access_restricted))::integer
    from public.posts p
    left join public.class_enrollments e on e.class_id = p.class_id
    left join public.students s on s.id = e.student_id and s.archived_at is null
        and (p.audience = 'class' or exists (select 1 from public.post_tags t
                                             where t.post_id = p.id and t.student_id = s.id))
        and exists (select 1 from public.student_guardians g
                    where g.student_id = s.id and not g.access_restricted)
    where p.id = any (coalesce(p_posts, '{}'))
      and coalesce(public.active_role(p.org_id), 'guardian') <> 'guardian'
      and public.can_read_post(p.id)
    group by p.id;
end
$$;

-- The photos: private, JPEG only. Uploaded as {org}/{class}/{uuid}.jpg to a class the caller may
-- post to, never over another object; read (and signed) through the post they belong to, which
-- follows the post even after its classroom moved, or by their uploader.
insert into storage.buckets (id, name, public, file_size_limit, allowed_mime_types)
values ('post-media', 'post-media', false, 10485760, array['image/jpeg'])
on conflict (id) do nothing;

create or replace function public.may_upload_post_media(p_name text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select p_name ~ '^[0-9a-f-]{36}/[0-9a-f-]{36}/[0-9a-f-]{36}\.jpg$'
     and exists (select 1 from public.classes c
                 where c.id::text = split_part(p_name, '/', 2) and c.org_id::text = split_part(p_name, '/', 1)
                   and public.can_post_to_class(c.id, 'tagged'))
$$;

create or replace function public.may_read_post_media(p_name text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select exists (select 1 from public.post_media m where m.storage_path = p_name and public.can_read_post(m.post_id))
$$;

create policy post_media_upload on storage.objects
    for insert to authenticated
    with check (bucket_id = 'post-media' and owner = (select auth.uid())
                and public.may_upload_post_media(name));

create policy post_media_objects_read on storage.objects
    for select to authenticated
    using (bucket_id = 'post-media'
           and (owner = (select auth.uid()) or public.may_read_post_media(name)));

-- Translation of posts by `on-content`: the title and body as the caller reads them, and the
-- merge of new translations into the stored column ({lang: body, "title:lang": title}), where
-- an entry already stored is never replaced. The author's call also names the languages of the
-- post's readers, so the server can translate ahead for them.
create or replace function app_private.post_reader_languages(p_post uuid) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select coalesce(jsonb_agg(distinct coalesce(pr.preferred_language, 'en')), '[]'::jsonb)
  from public.posts p
  join public.class_enrollments e on e.class_id = p.class_id
  join public.students s on s.id = e.student_id and s.archived_at is null
  join public.student_guardians g on g.student_id = s.id and not g.access_restricted
  join public.profiles pr on pr.id = g.user_id
  where p.id = p_post and p.author_id = (select auth.uid())
    and (p.audience = 'class' or exists (select 1 from public.post_tags t
                                         where t.post_id = p.id and t.student_id = s.id))
$$;

create or replace function app_private.post_content(p_id uuid) returns jsonb
language sql stable security invoker set search_path = ''
as $$
  select jsonb_build_object(
      'source_language', p.source_language,
      'texts', jsonb_strip_nulls(jsonb_build_object('title', p.title, 'body', nullif(p.body, ''))),
      'translations', coalesce(p.translations, '{}'::jsonb),
      'reader_languages', app_private.post_reader_languages(p.id))
  from public.posts p where p.id = p_id
$$;

create or replace function app_private.store_post_translations(p_id uuid, p_translations jsonb) returns jsonb
language sql security definer set search_path = ''
as $$
  update public.posts p
  set translations = (
      select coalesce(jsonb_object_agg(k, v), '{}'::jsonb)
      from (select l.key as k, l.value -> 'body' as v
            from jsonb_each(coalesce(p_translations, '{}'::jsonb)) l
            where jsonb_typeof(l.value -> 'body') = 'string'
            union all
            select 'title:' || l.key, l.value -> 'title'
            from jsonb_each(coalesce(p_translations, '{}'::jsonb)) l
            where jsonb_typeof(l.value -> 'title') = 'string') n
  ) || coalesce(p.translations, '{}'::jsonb)
  where p.id = p_id
  returning p.translations
$$;

insert into app_private.content_kinds (body_key, source, store) values
  ('postId', 'app_private.post_content(uuid)', 'app_private.store_post_translations(uuid, jsonb)');

-- Scheduled posts appear at their time. The feed reads them from then on by their
-- `published_at`; this job also writes each one again (deleted and inserted in one transaction,
-- with foreign-key triggers suspended so its photos and tags stay), so realtime delivers its
-- insert, and with it the desktop notification, to the families who may now read it. A
-- withdrawn post is never announced. After the server was down at that time, the announcement
-- comes when the server next runs the job at start.
create or replace function app_private.publish_scheduled_posts(p_batch integer) returns integer
language plpgsql security definer set search_path = ''
as $$
declare
    due record;
    done integer := 0;
    post public.posts;
begin
    for due in
        select d.post_id from app_private.post_announcements_due d
        where d.due_at <= now()
        order by d.due_at
        limit p_batch
        for update skip locked
    loop
        delete from app_private.post_announcements_due d where d.post_id = due.post_id;
        select * into post from public.posts p where p.id = due.post_id and p.deleted_at is null;
        if post.id is not null then
            perform set_config('session_replication_role', 'replica', true);
            delete from public.posts p where p.id = post.id;
            insert into public.posts select post.*;
            perform set_config('session_replication_role', 'origin', true);
        end if;
        done := done + 1;
    end loop;
    return done;
end
$$;

grant usage on schema app_private to service_role;
insert into app_private.scheduled_jobs (name, procedure, interval_seconds, batch_size)
values ('publish_scheduled_posts', 'app_private.publish_scheduled_posts(integer)', 60, 500);

revoke all on function public.can_post_to_class(uuid, text), public.create_post(uuid, text, text, text, text, uuid[], jsonb, boolean, boolean, timestamptz),
    public.acknowledge_post(uuid), public.mark_posts_seen(uuid[]), public.post_reach(uuid[]),
    public.may_upload_post_media(text), public.may_read_post_media(text)
    from public, anon;
grant execute on function public.can_post_to_class(uuid, text), public.create_post(uuid, text, text, text, text, uuid[], jsonb, boolean, boolean, timestamptz),
    public.acknowledge_post(uuid), public.mark_posts_seen(uuid[]), public.post_reach(uuid[]),
    public.may_upload_post_media(text), public.may_read_post_media(text)
    to authenticated;
grant execute on function app_private.post_content(uuid), app_private.post_reader_languages(uuid) to authenticated;
grant execute on function app_private.store_post_translations(uuid, jsonb), app_private.publish_scheduled_posts(integer)
    to service_role;
-- The `on-content` function looks kinds up in the registry as the service role.
grant select on app_private.content_kinds to service_role;
