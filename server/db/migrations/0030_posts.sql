-- Class updates ("posts") with their photos, tagged students, acknowledgements, reactions and the
-- record of which families have seen them.
--
-- Who reads a post (`can_read_post`; photos, tags, reactions and acknowledgements follow it),
-- always through has_workspace_access:
--   * its author, always (scheduled and withdrawn ones too, so the author can list and cancel);
--   * everyone else only once it is published (by the server's clock) and while not withdrawn:
--     - administrators: none but their own;
--     - coordinators and the staff who teach the class: all of the class's posts;
--     - other staff who view students: class posts of classes where a student on their team is
--       enrolled, and tagged posts tagging such a student;
--     - a family member: class posts of classes their child is enrolled in now, and tagged posts
--       tagging their child (while enrolled); a restricted guardian or the family of a removed
--       student reads nothing.
-- Nothing is written directly but reactions (one's own) and a withdrawal (by the author); the
-- rest goes through the procedures of the next migration, and only the server writes
-- `translations`.

create table public.posts (
    id uuid primary key default gen_random_uuid(),
    org_id uuid not null references public.organizations (id) on delete cascade,
    class_id uuid not null references public.classes (id) on delete cascade,
    author_id uuid,
    kind text not null check (kind in ('update', 'announcement', 'urgent', 'daily_report', 'praise')),
    title text check (title = trim(title) and length(title) between 1 and 140),
    body text not null default '' check (length(body) <= 10000),
    audience text not null check (audience in ('class', 'tagged')),
    require_ack boolean not null default false,
    no_students_pictured boolean not null default false,
    published_at timestamptz not null default now(),
    deleted_at timestamptz,
    source_language text not null default 'en' check (
        source_language in ('en', 'es', 'zh', 'zh-Hant', 'vi', 'ar', 'tl', 'ko', 'ru', 'ht', 'pt',
                            'fr', 'so', 'hmn', 'uk', 'ps', 'fa', 'sw', 'ja', 'hi')),
    translations jsonb check (translations is null or jsonb_typeof(translations) = 'object'),
    created_at timestamptz not null default now(),
    constraint posts_author_id_fkey foreign key (author_id) references public.profiles (id) on delete set null
);
-- The feed: a workspace's posts, newest first.
create index posts_feed_idx on public.posts (org_id, published_at desc) where deleted_at is null;
create index posts_class_idx on public.posts (class_id);
create index posts_author_idx on public.posts (author_id, published_at);

create table public.post_media (
    id uuid primary key default gen_random_uuid(),
    post_id uuid not null references public.posts (id) on delete cascade,
    storage_path text not null unique,
    mime text not null check (mime = 'image/jpeg'),
    width integer not null check (width between 1 and 2048),
    height integer not null check (height between 1 and 2048),
    position integer not null check (position between 0 and 9),
    created_at timestamptz not null default now(),
    unique (post_id, position)
);

create table public.post_tags (
    post_id uuid not null references public.posts (id) on delete cascade,
    student_id uuid not null references public.students (id) on delete cascade,
    primary key (post_id, student_id)
);
create index post_tags_student_idx on public.post_tags (student_id);

create table public.post_acknowledgements (
    post_id uuid not null references public.posts (id) on delete cascade,
    user_id uuid not null references public.profiles (id) on delete cascade,
    created_at timestamptz not null default now(),
    primary key (post_id, user_id)
);

create table public.post_reactions (
    post_id uuid not null references public.posts (id) on delete cascade,
    user_id uuid not null references public.profiles (id) on delete cascade,
    emoji text not null check (emoji in ('❤️', '👍', '🎉', '😊', '👏')),
    created_at timestamptz not null default now(),
    primary key (post_id, user_id, emoji)
);

-- The first time a family member saw a post on screen.
create table public.post_seen (
    post_id uuid not null references public.posts (id) on delete cascade,
    user_id uuid not null references public.profiles (id) on delete cascade,
    seen_at timestamptz not null default now(),
    primary key (post_id, user_id)
);

-- Whether the caller may read the post (the rules at the top of this file).
create or replace function public.can_read_post(p_post uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select coalesce((
    select case
      when not public.has_workspace_access(p.org_id) then false
      when p.author_id = (select auth.uid()) then true
      when p.published_at > now() or p.deleted_at is not null then false
      else case public.active_role(p.org_id)
        when 'sped_coordinator' then true
        when 'district_admin' then false
        when 'school_admin' then false
        when 'guardian' then exists (
            select 1 from public.class_enrollments e
            where e.class_id = p.class_id and public.is_student_guardian(e.student_id)
              and (p.audience = 'class'
                   or exists (select 1 from public.post_tags t
                              where t.post_id = p.id and t.student_id = e.student_id)))
        else public.is_class_staff(p.class_id) or exists (
            select 1 from public.class_enrollments e
            join public.students s on s.id = e.student_id and s.archived_at is null
            where e.class_id = p.class_id and public.student_scope(e.student_id) is not null
              and (p.audience = 'class'
                   or exists (select 1 from public.post_tags t
                              where t.post_id = p.id and t.student_id = e.student_id)))
      end
    end
    from public.posts p where p.id = p_post), false)
$$;

-- Whether the caller reads the post as one of its families (a guardian of the workspace).
create or replace function public.reads_post_as_family(p_post uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select coalesce((select public.active_role(p.org_id) = 'guardian' and public.can_read_post(p.id)
                   from public.posts p where p.id = p_post), false)
$$;

alter table public.posts enable row level security;
alter table public.post_media enable row level security;
alter table public.post_tags enable row level security;
alter table public.post_acknowledgements enable row level security;
alter table public.post_reactions enable row level security;
alter table public.post_seen enable row level security;

create policy posts_read on public.posts
    for select to authenticated
    using (public.can_read_post(id));

-- Withdrawing one's own update (the trigger below stamps the time and keeps it final).
create policy posts_withdraw on public.posts
    for update to authenticated
    using (author_id = (select auth.uid()) and deleted_at is null and public.has_workspace_access(org_id))
    with check (author_id = (select auth.uid()));

create policy post_media_read on public.post_media
    for select to authenticated
    using (public.can_read_post(post_id));

-- A family member reads only their own child's tag.
create policy post_tags_read on public.post_tags
    for select to authenticated
    using (public.can_read_post(post_id)
           and (not public.reads_post_as_family(post_id) or public.is_student_guardian(student_id)));

-- A family member reads only their own acknowledgement; staff who read the post read all.
create policy post_acknowledgements_read on public.post_acknowledgements
    for select to authenticated
    using (public.can_read_post(post_id)
           and (user_id = (select auth.uid()) or not public.reads_post_as_family(post_id)));

create policy post_reactions_read on public.post_reactions
    for select to authenticated
    using (public.can_read_post(post_id));

create policy post_reactions_add on public.post_reactions
    for insert to authenticated
    with check (user_id = (select auth.uid()) and public.can_read_post(post_id));

create policy post_reactions_remove on public.post_reactions
    for delete to authenticated
    using (user_id = (select auth.uid()));

create policy post_seen_read_own on public.post_seen
    for select to authenticated
    using (user_id = (select auth.uid()));

-- A withdrawal takes the server's time, whatever the client sent, and cannot be undone.
create or replace function public.stamp_post_withdrawal() returns trigger
language plpgsql set search_path = ''
as $$
begin
    if old.deleted_at is not null then
        raise exception 'This update was already withdrawn.' using errcode = 'P0001';
    end if;
    if new.deleted_at is not null then
        new.deleted_at := now();
    end if;
    return new;
end
$$;

create trigger posts_stamp_withdrawal
    before update of deleted_at on public.posts
    for each row when (old.deleted_at is distinct from new.deleted_at)
    execute function public.stamp_post_withdrawal();

-- The log records each withdrawal (its keys only, never the text).
create or replace function public.record_post_withdrawal() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    insert into public.audit_log (org_id, actor_id, action, entity_type, metadata)
    values (new.org_id, (select auth.uid()), 'withdraw', 'posts',
            jsonb_build_object('id', new.id, 'class_id', new.class_id));
    return null;
end
$$;

create trigger posts_audit_withdrawal
    after update of deleted_at on public.posts
    for each row when (old.deleted_at is null and new.deleted_at is not null)
    execute function public.record_post_withdrawal();

revoke all on public.posts, public.post_media, public.post_tags, public.post_acknowledgements,
    public.post_reactions, public.post_seen from anon, authenticated, service_role;
grant select on public.posts, public.post_media, public.post_tags, public.post_acknowledgements,
    public.post_reactions, public.post_seen to authenticated;
grant update (deleted_at) on public.posts to authenticated;
grant insert (post_id, user_id, emoji), delete on public.post_reactions to authenticated;
grant all on public.posts, public.post_media, public.post_tags, public.post_acknowledgements,
    public.post_reactions, public.post_seen to service_role;

revoke all on function public.can_read_post(uuid), public.reads_post_as_family(uuid) from public, anon;
grant execute on function public.can_read_post(uuid), public.reads_post_as_family(uuid)
    to authenticated, service_role;
revoke all on function public.stamp_post_withdrawal(), public.record_post_withdrawal()
    from public, anon, authenticated, service_role;
