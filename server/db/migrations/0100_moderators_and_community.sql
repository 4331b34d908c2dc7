-- Moderators and the community board.
--
-- Moderators are Velmora's own people, named by the operator with `velmora-server
-- grant-moderator EMAIL` (and `revoke-moderator`); no API role reads or writes the list. This is
-- not the role matrix's `marketplace.moderate` of district administrators: anyone can create a
-- district, and the screens promise that Velmora's moderators review what is reported.
--
-- The community board belongs to no workspace. Who reads what:
--   * signed out, or signed in without an active membership anywhere: nothing;
--   * everyone else: published posts for "everyone" and "parents", and active staff of any
--     workspace ("educators") also those for "teachers"; never the posts or replies of an author
--     they muted; replies only of posts they can read;
--   * moderators: every post and reply in any audience or status, except that their own mutes
--     still hide an author's content that nobody reported.
-- Authors write as themselves (the database fills the author fields) and delete their own rows;
-- moderators change only a row's status. A post or reply naming a student the writer works with
-- is refused, and each person may post, reply and report only so often per hour.

create table app_private.moderators (
    user_id uuid primary key references auth.users (id) on delete cascade,
    granted_at timestamptz not null default now()
);
revoke all on app_private.moderators from public;

create or replace function public.is_moderator() returns boolean
language sql stable security definer set search_path = ''
as $$
  select (select auth.uid()) is not null
     and exists (select 1 from app_private.moderators m where m.user_id = (select auth.uid()))
$$;

-- What the screens ask; false when signed out.
create or replace function public.am_i_moderator() returns boolean
language sql stable security definer set search_path = ''
as $$ select coalesce(public.is_moderator(), false) $$;
revoke all on function public.am_i_moderator() from public;
grant execute on function public.am_i_moderator() to anon, authenticated, service_role;

-- The operator's switch, by e-mail address (case-insensitive); answers false for an unknown address.
create or replace function app_private.set_moderator(p_email text, p_on boolean) returns boolean
language plpgsql security definer set search_path = ''
as $$
declare
    target uuid;
begin
  select u.id into target from auth.users u where lower(u.email) = lower(trim(p_email));
  if target is null then return false; end if;
  if p_on then
    insert into app_private.moderators (user_id) values (target) on conflict (user_id) do nothing;
  else
    delete from app_private.moderators where user_id = target;
  end if;
  return true;
end
$$;
revoke all on function app_private.set_moderator(text, boolean) from public;

-- How the board names and ranks a person.

-- Whether the person is active staff of some workspace.
create or replace function app_private.is_educator(p_user uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select exists (select 1 from public.memberships m
                 where m.user_id = p_user and m.status = 'active' and m.role <> 'guardian')
$$;

-- The caller's place on the board: 'educator', 'parent' (any other active member) or null
-- (signed out, or no active membership anywhere).
create or replace function public.community_role() returns text
language sql stable security definer set search_path = ''
as $$
  select case
    when (select auth.uid()) is null then null
    when app_private.is_educator((select auth.uid())) then 'educator'
    when exists (select 1 from public.memberships m where m.user_id = (select auth.uid()) and m.status = 'active')
      then 'parent'
  end
$$;

-- First name and last initial: a family's surname would name their child. Never empty.
create or replace function app_private.public_name(p_user uuid) returns text
language sql stable security definer set search_path = ''
as $$
  select case
    when cardinality(w) = 0 then 'Velmora member'
    when cardinality(w) = 1 then w[1]
    else w[1] || ' ' || upper(left(w[cardinality(w)], 1)) || '.'
  end
  from (select coalesce(regexp_split_to_array(nullif(trim(p.full_name), ''), '\s+'), '{}') w
        from (select (select full_name from public.profiles where id = p_user) full_name) p) names
$$;

-- Name blocking. Text is folded the same way on both sides: compatibility forms and case
-- folded, accents and invisible characters dropped, and everything that is not a letter or digit
-- made a blank, so "JOSÉ", "Jose", "Maya’s" and "Ma\u200bya" all find their name as whole words.
create or replace function app_private.fold_words(p_text text) returns text
language sql immutable parallel safe
as $$
  select trim(regexp_replace(
    regexp_replace(
      lower(regexp_replace(regexp_replace(normalize(coalesce(p_text, ''), NFKD),
        '[\u0300-\u036f\u0483-\u0489\u0591-\u05bd\u1ab0-\u1aff\u1dc0-\u1dff\u20d0-\u20ff\ufe20-\ufe2f]', '', 'g'),
        '[\u00ad\u034f\u061c\u115f\u1160\u17b4\u17b5\u180b-\u180f\u200b-\u200f\u202a-\u202e\u2060-\u206f\u3164\ufe00-\ufe0f\ufeff\uffa0]',
        '', 'g')),
      '[\x01-\x2f\x3a-\x40\x5b-\x60\x7b-\x7f\u0080-\u00bf\u00d7\u00f7\u02b9-\u02ff\u2000-\u2bff\u2e00-\u2e7f\u3000-\u303f\ufe10-\ufe6f\uff01-\uff0f\U0001f000-\U0001faff]',
      ' ', 'g'),
    ' +', ' ', 'g'))
$$;
revoke all on function app_private.fold_words(text) from public;

-- Student names (first, last, preferred) folded once, when a student is added or renamed, so
-- checking a post is one indexed lookup rather than folding a large roster on each post. A
-- one-letter name alone is left out.
create table app_private.student_name_words (
    student_id uuid not null references public.students (id) on delete cascade,
    name text not null,        -- folded, words separated by single blanks
    first_word text not null,
    primary key (student_id, name)
);
create index student_name_words_first_idx on app_private.student_name_words (first_word);
revoke all on app_private.student_name_words from public;

create or replace function app_private.index_student_names() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
  delete from app_private.student_name_words where student_id = new.id;
  insert into app_private.student_name_words (student_id, name, first_word)
  select distinct new.id, n, split_part(n, ' ', 1)
  from unnest(array[app_private.fold_words(new.first_name), app_private.fold_words(new.last_name),
                    app_private.fold_words(new.preferred_name)]) n
  where n <> '' and n ~ '..';
  return null;
end
$$;
create trigger students_index_names after insert or update of first_name, last_name, preferred_name on public.students
    for each row execute function app_private.index_student_names();

insert into app_private.student_name_words (student_id, name, first_word)
select distinct s.id, n, split_part(n, ' ', 1)
from public.students s
cross join lateral unnest(array[app_private.fold_words(s.first_name), app_private.fold_words(s.last_name),
                                app_private.fold_words(s.preferred_name)]) n
where n <> '' and n ~ '..';

-- Whether the text names a student the person works with: on their team, in a class they teach,
-- in a workspace they coordinate, or their own child (archived students and restricted links
-- count too). Only names whose first word occurs in the text are compared, each as a whole
-- sequence of words; plain text comparison, so a name is never read as a pattern.
create or replace function app_private.names_a_student(p_user uuid, p_text text) returns boolean
language sql stable security definer set search_path = ''
as $$
  with folded as (select ' ' || app_private.fold_words(p_text) || ' ' t),
  words as (select distinct w from folded, regexp_split_to_table(trim(folded.t), ' ') w),
  mine as (
    select t.student_id from public.student_team t where t.user_id = p_user
    union
    select e.student_id from public.class_staff cs
    join public.class_enrollments e on e.class_id = cs.class_id where cs.user_id = p_user
    union
    select s.id from public.memberships m
    join public.students s on s.org_id = m.org_id
    where m.user_id = p_user and m.role = 'sped_coordinator'
    union
    select g.student_id from public.student_guardians g where g.user_id = p_user)
  select exists (
    select 1 from words
    join app_private.student_name_words n on n.first_word = words.w
    join mine on mine.student_id = n.student_id, folded
    where strpos(folded.t, ' ' || n.name || ' ') > 0)
$$;

revoke all on function app_private.index_student_names() from public;

create or replace function app_private.refuse_student_names(p_user uuid, p_text text) returns void
language plpgsql stable security definer set search_path = ''
as $$
begin
  if app_private.names_a_student(p_user, p_text) then
    raise exception 'Velmora blocks the names of students you work with. Remove the name and try again.'
      using errcode = 'P0001';
  end if;
end
$$;

-- Flood limits: what each person did on the board in the last hour. Rows are written after a
-- successful insert, so a refused or duplicate write counts nothing, and deleting gives none back.
create table app_private.community_actions (
    user_id uuid not null references auth.users (id) on delete cascade,
    kind text not null check (kind in ('post', 'reply', 'report')),
    at timestamptz not null default now()
);
create index community_actions_user_idx on app_private.community_actions (user_id, kind, at);
revoke all on app_private.community_actions from public;

create or replace function app_private.check_flood(p_user uuid, p_kind text) returns void
language plpgsql security definer set search_path = ''
as $$
declare
    allowed integer := case p_kind when 'post' then 10 when 'reply' then 60 else 30 end;
begin
  -- One writer at a time per person, so simultaneous writes cannot all slip under the limit.
  perform pg_advisory_xact_lock(hashtextextended('community-flood/' || p_user::text, 11));
  if (select count(*) from app_private.community_actions a
      where a.user_id = p_user and a.kind = p_kind and a.at > now() - interval '1 hour') >= allowed then
    raise exception '%', case p_kind
        when 'post' then 'You’ve posted a lot in the last hour. Please wait a while before posting again.'
        when 'reply' then 'You’ve replied a lot in the last hour. Please wait a while before replying again.'
        else 'You’ve sent a lot of reports in the last hour. Please wait a while before sending more.' end
      using errcode = 'P0001';
  end if;
  insert into app_private.community_actions (user_id, kind) values (p_user, p_kind);
  delete from app_private.community_actions a where a.user_id = p_user and a.at < now() - interval '1 hour';
end
$$;

-- Tags: at most 30 characters each, none blank.
create or replace function app_private.tags_fit(p_tags text[]) returns boolean
language sql immutable parallel safe
as $$ select coalesce(bool_and(length(trim(t)) between 1 and 30), true) from unnest(p_tags) t $$;
revoke all on function app_private.tags_fit(text[]) from public;
grant execute on function app_private.tags_fit(text[]) to authenticated, service_role;

create table public.community_posts (
    id uuid primary key default gen_random_uuid(),
    author_id uuid not null references public.profiles (id) on delete cascade,
    author_name text not null check (length(author_name) between 1 and 160),
    author_kind text not null check (author_kind in ('educator', 'parent')),
    title text not null check (title = trim(title) and length(title) between 4 and 160),
    body text not null check (body = trim(body) and length(body) between 10 and 10000),
    audience text not null default 'everyone' check (audience in ('everyone', 'teachers', 'parents')),
    tags text[] not null default '{}' check (cardinality(tags) <= 8 and app_private.tags_fit(tags)),
    status text not null default 'published' check (status in ('published', 'removed')),
    created_at timestamptz not null default now()
);
create index community_posts_feed_idx on public.community_posts (created_at desc) where status = 'published';
create index community_posts_author_idx on public.community_posts (author_id, created_at desc);

create table public.community_comments (
    id uuid primary key default gen_random_uuid(),
    post_id uuid not null references public.community_posts (id) on delete cascade,
    author_id uuid not null references public.profiles (id) on delete cascade,
    author_name text not null check (length(author_name) between 1 and 160),
    author_kind text not null check (author_kind in ('educator', 'parent')),
    body text not null check (body = trim(body) and length(body) between 1 and 4000),
    status text not null default 'published' check (status in ('published', 'removed')),
    created_at timestamptz not null default now()
);
create index community_comments_post_idx on public.community_comments (post_id, created_at);
create index community_comments_author_idx on public.community_comments (author_id);

create table public.community_mutes (
    user_id uuid not null references public.profiles (id) on delete cascade,
    muted_id uuid not null references public.profiles (id) on delete cascade,
    created_at timestamptz not null default now(),
    primary key (user_id, muted_id),
    check (user_id <> muted_id)
);
create index community_mutes_muted_idx on public.community_mutes (muted_id);

-- Reports of listings, reviews and community content, read and resolved by moderators (rules in
-- the next migration).
create table public.moderation_reports (
    id uuid primary key default gen_random_uuid(),
    reporter_id uuid not null references public.profiles (id) on delete cascade,
    target_type text not null check (target_type in ('listing', 'community_post', 'community_comment', 'review')),
    target_id uuid not null,
    reason text not null check (reason in ('student_data', 'inappropriate', 'copyright', 'spam', 'other')),
    details text check (details = trim(details) and length(details) between 1 and 1000),
    status text not null default 'open' check (status in ('open', 'actioned', 'dismissed')),
    resolved_at timestamptz,
    resolved_by uuid references auth.users (id) on delete set null,
    created_at timestamptz not null default now(),
    unique (reporter_id, target_type, target_id)
);
create index moderation_reports_open_idx on public.moderation_reports (created_at) where status = 'open';
create index moderation_reports_target_idx on public.moderation_reports (target_type, target_id);

-- Whether the caller hid this author.
create or replace function public.muted_by_me(p_author uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select exists (select 1 from public.community_mutes m where m.user_id = (select auth.uid()) and m.muted_id = p_author)
$$;

-- The author fields belong to the database; the limits read as sentences, not constraint names.
-- Runs as the caller: whether the reply's post is readable is the read policy's answer.
create or replace function app_private.community_write_guard() returns trigger
language plpgsql set search_path = ''
as $$
declare
    me uuid := (select auth.uid());
    kind text;
    post_audience text;
begin
  if tg_op = 'UPDATE' then
    if app_private.is_api_caller() then
      if not public.is_moderator() then
        raise exception 'Only Velmora’s moderators can do that.' using errcode = '42501';
      end if;
      -- Moderators change the status alone.
      new := jsonb_populate_record(old, jsonb_build_object('status', new.status));
    end if;
    return new;
  end if;

  if app_private.is_api_caller() then
    if me is null or new.author_id is distinct from me then
      raise exception 'You can only post as yourself.' using errcode = '42501';
    end if;
    kind := public.community_role();
    if kind is null then
      raise exception 'Join a workspace to take part in the community.' using errcode = '42501';
    end if;
  else
    kind := case when app_private.is_educator(new.author_id) then 'educator' else 'parent' end;
  end if;
  new.author_name := app_private.public_name(new.author_id);
  new.author_kind := kind;
  new.status := 'published';
  new.created_at := now();
  new.body := trim(coalesce(new.body, ''));

  if tg_table_name = 'community_posts' then
    new.title := trim(coalesce(new.title, ''));
    new.tags := coalesce(new.tags, '{}');
    if length(new.title) not between 4 and 160 then
      raise exception 'A title needs 4 to 160 characters.' using errcode = '22023';
    end if;
    if length(new.body) not between 10 and 10000 then
      raise exception 'A post needs 10 to 10,000 characters.' using errcode = '22023';
    end if;
    if cardinality(new.tags) > 8 or not app_private.tags_fit(new.tags) then
      raise exception 'A post can have up to 8 tags of up to 30 characters.' using errcode = '22023';
    end if;
    if new.audience = 'teachers' and kind <> 'educator' then
      raise exception 'Only educators can post for educators.' using errcode = '42501';
    end if;
    perform app_private.refuse_student_names(new.author_id,
        new.title || ' ' || new.body || ' ' || array_to_string(new.tags, ' '));
    if app_private.is_api_caller() then perform app_private.check_flood(me, 'post'); end if;
  else
    if length(new.body) not between 1 and 4000 then
      raise exception 'A reply needs 1 to 4,000 characters.' using errcode = '22023';
    end if;
    if app_private.is_api_caller() and not app_private.can_read_post(new.post_id) then
      raise exception 'This post isn’t available.' using errcode = 'P0002';
    end if;
    perform app_private.refuse_student_names(new.author_id, new.body);
    if app_private.is_api_caller() then perform app_private.check_flood(me, 'reply'); end if;
  end if;
  return new;
end
$$;

create trigger community_posts_guard before insert or update on public.community_posts
    for each row execute function app_private.community_write_guard();
create trigger community_comments_guard before insert or update on public.community_comments
    for each row execute function app_private.community_write_guard();

create or replace function app_private.community_mutes_guard() returns trigger
language plpgsql
as $$
begin
  if app_private.is_api_caller() then
    if new.user_id is distinct from (select auth.uid()) then
      raise exception 'You can only hide authors for yourself.' using errcode = '42501';
    end if;
    if new.muted_id = new.user_id then
      raise exception 'You can’t hide your own posts.' using errcode = '22023';
    end if;
  end if;
  new.created_at := now();
  return new;
end
$$;
create trigger community_mutes_guard before insert on public.community_mutes
    for each row execute function app_private.community_mutes_guard();

alter table public.community_posts enable row level security;
alter table public.community_comments enable row level security;
alter table public.community_mutes enable row level security;

-- Whether a moderator's view lets the row through: every row, except that the moderator's own
-- mutes still hide an author's rows nobody reported.
create or replace function app_private.moderator_sees(p_type text, p_id uuid, p_author uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select public.is_moderator()
     and (not public.muted_by_me(p_author)
          or exists (select 1 from public.moderation_reports r where r.target_type = p_type and r.target_id = p_id))
$$;

create policy community_posts_read on public.community_posts for select to authenticated
    using ((status = 'published'
            and (select public.community_role()) is not null
            and (audience <> 'teachers' or (select public.community_role()) = 'educator')
            and not exists (select 1 from public.community_mutes m
                            where m.user_id = (select auth.uid()) and m.muted_id = author_id))
           or ((select public.is_moderator()) and app_private.moderator_sees('community_post', id, author_id)));
create policy community_posts_write on public.community_posts for insert to authenticated
    with check (author_id = (select auth.uid()) and (select public.community_role()) is not null
                and (audience <> 'teachers' or (select public.community_role()) = 'educator'));
create policy community_posts_moderate on public.community_posts for update to authenticated
    using ((select public.is_moderator())) with check ((select public.is_moderator()));
create policy community_posts_delete on public.community_posts for delete to authenticated
    using (author_id = (select auth.uid()));

-- Whether the caller may read the post (through the policy above).
create or replace function app_private.can_read_post(p_post uuid) returns boolean
language sql stable
as $$ select exists (select 1 from public.community_posts p where p.id = p_post) $$;

create policy community_comments_read on public.community_comments for select to authenticated
    using ((status = 'published'
            and exists (select 1 from public.community_posts p where p.id = post_id)
            and not exists (select 1 from public.community_mutes m
                            where m.user_id = (select auth.uid()) and m.muted_id = author_id))
           or ((select public.is_moderator()) and app_private.moderator_sees('community_comment', id, author_id)));
create policy community_comments_write on public.community_comments for insert to authenticated
    with check (author_id = (select auth.uid()) and exists (select 1 from public.community_posts p where p.id = post_id));
create policy community_comments_moderate on public.community_comments for update to authenticated
    using ((select public.is_moderator())) with check ((select public.is_moderator()));
create policy community_comments_delete on public.community_comments for delete to authenticated
    using (author_id = (select auth.uid()));

create policy community_mutes_own on public.community_mutes for all to authenticated
    using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));

revoke all on public.community_posts, public.community_comments, public.community_mutes from anon, authenticated, service_role;
grant select, delete on public.community_posts, public.community_comments to authenticated;
grant insert (author_id, title, body, audience, tags) on public.community_posts to authenticated;
grant insert (post_id, author_id, body) on public.community_comments to authenticated;
grant update (status) on public.community_posts, public.community_comments to authenticated;
grant select, insert (user_id, muted_id), delete on public.community_mutes to authenticated;
grant all on public.community_posts, public.community_comments, public.community_mutes to service_role;

revoke all on function public.is_moderator(), public.community_role(), public.muted_by_me(uuid) from public, anon;
grant execute on function public.is_moderator(), public.community_role(), public.muted_by_me(uuid) to authenticated, service_role;
revoke all on function app_private.is_educator(uuid), app_private.public_name(uuid),
    app_private.names_a_student(uuid, text), app_private.refuse_student_names(uuid, text),
    app_private.check_flood(uuid, text), app_private.community_write_guard(), app_private.community_mutes_guard(),
    app_private.can_read_post(uuid), app_private.moderator_sees(text, uuid, uuid) from public;
grant execute on function app_private.fold_words(text), app_private.is_educator(uuid), app_private.public_name(uuid),
    app_private.names_a_student(uuid, text), app_private.refuse_student_names(uuid, text),
    app_private.check_flood(uuid, text), app_private.can_read_post(uuid), app_private.moderator_sees(text, uuid, uuid)
    to authenticated, service_role;
