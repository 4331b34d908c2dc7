-- Reviews written by buyers, reports of anything people can read, and what moderators do with
-- them and with listings waiting for review.
--
--   * Reviews: a buyer (a free claim counts) writes one review of a listing they have, never of
--     their own; they change its rating and text and delete it; a moderator deletes any. The
--     database fills the author's name and keeps the listing's rating counters.
--   * Reports: anyone signed in reports content they can read, as themselves, once per target;
--     only moderators read reports and move them from "open" to "actioned" or "dismissed", and
--     the database notes when and by whom. Removing content closes its other open reports.
--   * Listings: moderators read every listing and its files (the marketplace's rules already ask
--     is_moderator()); only they write a listing's status to "published" or "removed", its
--     published_at and its review note, and on other sellers' listings nothing else.

-- Reviews.

create or replace function app_private.reviews_guard() returns trigger
language plpgsql set search_path = ''
as $$
declare
    me uuid := (select auth.uid());
    seller uuid;
begin
  if not app_private.is_api_caller() then
    if tg_op = 'INSERT' then new.author_name := app_private.public_name(new.buyer_id); end if;
    return new;
  end if;
  new.body := nullif(trim(new.body), '');
  if new.body is not null and length(new.body) > 2000 then
    raise exception 'A review can be at most 2,000 characters.' using errcode = '22023';
  end if;
  if new.rating is null or new.rating not between 1 and 5 then
    raise exception 'Choose from 1 to 5 stars.' using errcode = '22023';
  end if;
  if tg_op = 'INSERT' then
    if me is null or new.buyer_id is distinct from me then
      raise exception 'You can only review as yourself.' using errcode = '42501';
    end if;
    select l.seller_id into seller from public.listings l where l.id = new.listing_id;
    if seller = me then
      raise exception 'You can’t review your own listing.' using errcode = '42501';
    end if;
    if seller is null or not public.has_listing(new.listing_id) then
      raise exception 'Only people who have this resource can review it.' using errcode = '42501';
    end if;
    new.author_name := app_private.public_name(me);
    new.created_at := now();
    new.updated_at := now();
  else
    if old.buyer_id is distinct from me then
      raise exception 'You can only change your own review.' using errcode = '42501';
    end if;
    new := jsonb_populate_record(old, jsonb_build_object('rating', new.rating, 'body', new.body, 'updated_at', now()));
  end if;
  if new.body is not null then
    perform app_private.refuse_student_names(me, new.body);
  end if;
  return new;
end
$$;
create trigger reviews_guard before insert or update on public.reviews
    for each row execute function app_private.reviews_guard();

create policy reviews_write on public.reviews for insert to authenticated
    with check (buyer_id = (select auth.uid()) and public.has_listing(listing_id)
                and not exists (select 1 from public.listings l where l.id = listing_id and l.seller_id = (select auth.uid())));
create policy reviews_edit on public.reviews for update to authenticated
    using (buyer_id = (select auth.uid())) with check (buyer_id = (select auth.uid()));
create policy reviews_delete on public.reviews for delete to authenticated
    using (buyer_id = (select auth.uid()) or (select public.is_moderator()));

grant insert (listing_id, buyer_id, rating, body) on public.reviews to authenticated;
grant update (rating, body) on public.reviews to authenticated;
grant delete on public.reviews to authenticated;

-- Listings: the moderator's columns.

grant update (published_at, review_note) on public.listings to authenticated;

create or replace function app_private.listings_moderation_guard() returns trigger
language plpgsql set search_path = ''
as $$
begin
  if not app_private.is_api_caller() then return new; end if;
  if not public.is_moderator() then
    if new.published_at is distinct from old.published_at or new.review_note is distinct from old.review_note then
      raise exception 'Only Velmora’s moderators can do that.' using errcode = '42501';
    end if;
  elsif old.seller_id is distinct from (select auth.uid()) then
    if (new.title, new.description, new.kind, new.price_cents, new.grade_bands, new.goal_areas, new.cover_path)
       is distinct from
       (old.title, old.description, old.kind, old.price_cents, old.grade_bands, old.goal_areas, old.cover_path) then
      raise exception 'Moderators change only a listing’s status and note.' using errcode = '42501';
    end if;
    new.review_note := nullif(trim(new.review_note), '');
  end if;
  return new;
end
$$;
create trigger listings_moderation_guard before update on public.listings
    for each row execute function app_private.listings_moderation_guard();

-- Reports.

create or replace function app_private.can_read_target(p_type text, p_id uuid) returns boolean
language plpgsql stable set search_path = ''
as $$
begin
  -- Runs as the caller: each read below is decided by that table's read policy.
  return case p_type
    when 'listing' then exists (select 1 from public.listings where id = p_id)
    when 'community_post' then exists (select 1 from public.community_posts where id = p_id)
    when 'community_comment' then exists (select 1 from public.community_comments where id = p_id)
    when 'review' then exists (select 1 from public.reviews where id = p_id)
    else false
  end;
end
$$;

create or replace function app_private.moderation_reports_guard() returns trigger
language plpgsql set search_path = ''
as $$
declare
    me uuid := (select auth.uid());
begin
  if tg_op = 'INSERT' then
    new.details := nullif(trim(new.details), '');
    if not app_private.is_api_caller() then return new; end if;
    if me is null or new.reporter_id is distinct from me then
      raise exception 'You can only report as yourself.' using errcode = '42501';
    end if;
    if new.details is not null and length(new.details) > 1000 then
      raise exception 'Details can be at most 1,000 characters.' using errcode = '22023';
    end if;
    if new.target_type is null or new.target_type not in ('listing', 'community_post', 'community_comment', 'review')
       or new.reason is null or new.reason not in ('student_data', 'inappropriate', 'copyright', 'spam', 'other') then
      raise exception 'Choose what you are reporting and why.' using errcode = '22023';
    end if;
    if not app_private.can_read_target(new.target_type, new.target_id) then
      raise exception 'This content isn’t available.' using errcode = 'P0002';
    end if;
    new.status := 'open';
    new.resolved_at := null;
    new.resolved_by := null;
    new.created_at := now();
    return new;
  end if;

  if not app_private.is_api_caller() then return new; end if;
  if new.status not in ('actioned', 'dismissed') then
    raise exception 'A report can only be actioned or dismissed.' using errcode = '22023';
  end if;
  new := jsonb_populate_record(old, jsonb_build_object('status', new.status, 'resolved_at', now(), 'resolved_by', me));
  return new;
end
$$;
create trigger moderation_reports_guard before insert or update on public.moderation_reports
    for each row execute function app_private.moderation_reports_guard();

-- The flood count comes after the duplicate check, so a repeated report counts nothing.
create or replace function app_private.moderation_reports_count() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
  if (select auth.uid()) is not null then perform app_private.check_flood(new.reporter_id, 'report'); end if;
  return null;
end
$$;
create trigger moderation_reports_count after insert on public.moderation_reports
    for each row execute function app_private.moderation_reports_count();

alter table public.moderation_reports enable row level security;
create policy moderation_reports_read on public.moderation_reports for select to authenticated
    using ((select public.is_moderator()));
create policy moderation_reports_write on public.moderation_reports for insert to authenticated
    with check (reporter_id = (select auth.uid()));
create policy moderation_reports_resolve on public.moderation_reports for update to authenticated
    using ((select public.is_moderator()) and status = 'open') with check ((select public.is_moderator()));

revoke all on public.moderation_reports from anon, authenticated, service_role;
grant select on public.moderation_reports to authenticated;
grant insert (reporter_id, target_type, target_id, reason, details) on public.moderation_reports to authenticated;
grant update (status, resolved_at) on public.moderation_reports to authenticated;
grant all on public.moderation_reports to service_role;

-- Removing content closes its other open reports as actioned.
create or replace function app_private.close_reports(p_type text, p_id uuid) returns void
language sql security definer set search_path = ''
as $$
  update public.moderation_reports
  set status = 'actioned', resolved_at = now(), resolved_by = (select auth.uid())
  where target_type = p_type and target_id = p_id and status = 'open'
$$;

create or replace function app_private.close_reports_on_removal() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
  if tg_op = 'DELETE' then
    -- A review a moderator deleted (its author deleting it is no moderation).
    if old.buyer_id is distinct from (select auth.uid()) and public.is_moderator() then
      perform app_private.close_reports('review', old.id);
    end if;
    return null;
  end if;
  if new.status = 'removed' and old.status is distinct from 'removed' then
    perform app_private.close_reports(tg_argv[0], new.id);
  end if;
  return null;
end
$$;
create trigger listings_close_reports after update of status on public.listings
    for each row execute function app_private.close_reports_on_removal('listing');
create trigger community_posts_close_reports after update of status on public.community_posts
    for each row execute function app_private.close_reports_on_removal('community_post');
create trigger community_comments_close_reports after update of status on public.community_comments
    for each row execute function app_private.close_reports_on_removal('community_comment');
create trigger reviews_close_reports after delete on public.reviews
    for each row execute function app_private.close_reports_on_removal('review');

revoke all on function app_private.reviews_guard(), app_private.listings_moderation_guard(),
    app_private.can_read_target(text, uuid), app_private.moderation_reports_guard(),
    app_private.moderation_reports_count(), app_private.close_reports(text, uuid),
    app_private.close_reports_on_removal() from public;
grant execute on function app_private.can_read_target(text, uuid) to authenticated, service_role;

-- Personal data: what a person wrote on the board, whom they hid, and what they reported. Rows
-- go with the account through their foreign keys; a moderator's name on a resolved report is
-- cleared by its own.

create or replace function app_private.export_community(p_user uuid) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select jsonb_build_object(
    'posts', coalesce((select jsonb_agg(jsonb_build_object('id', p.id, 'title', p.title, 'body', p.body,
        'audience', p.audience, 'tags', p.tags, 'status', p.status, 'author_name', p.author_name,
        'created_at', p.created_at) order by p.created_at)
      from public.community_posts p where p.author_id = p_user), '[]'),
    'replies', coalesce((select jsonb_agg(jsonb_build_object('id', c.id, 'post_id', c.post_id, 'body', c.body,
        'status', c.status, 'author_name', c.author_name, 'created_at', c.created_at) order by c.created_at)
      from public.community_comments c where c.author_id = p_user), '[]'),
    'hidden_authors', coalesce((select jsonb_agg(jsonb_build_object('user_id', m.muted_id, 'created_at', m.created_at)
        order by m.created_at)
      from public.community_mutes m where m.user_id = p_user), '[]'))
$$;

create or replace function app_private.export_reports(p_user uuid) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select coalesce(jsonb_agg(jsonb_build_object('target_type', r.target_type, 'target_id', r.target_id,
      'reason', r.reason, 'details', r.details, 'status', r.status, 'created_at', r.created_at,
      'resolved_at', r.resolved_at) order by r.created_at), '[]')
  from public.moderation_reports r where r.reporter_id = p_user
$$;

revoke all on function app_private.export_community(uuid), app_private.export_reports(uuid) from public;

insert into app_private.personal_data_sections (name, export_fn) values
  ('community', 'app_private.export_community(uuid)'),
  ('reports', 'app_private.export_reports(uuid)');
insert into app_private.personal_data_columns (table_name, column_name, section) values
  ('public.community_posts', 'author_id', 'community'),
  ('public.community_comments', 'author_id', 'community'),
  ('public.community_mutes', 'user_id', 'community'),
  ('public.community_mutes', 'muted_id', 'community'),
  ('public.moderation_reports', 'reporter_id', 'reports'),
  ('public.moderation_reports', 'resolved_by', 'reports');

-- The rating and sales counters lock their listing row before counting. Inserting a review or a
-- purchase already holds a key-share lock on that row (its foreign key), which FOR UPDATE waits
-- for: two buyers writing at once would each wait for the other. FOR NO KEY UPDATE still lines
-- the counters up one after another without that deadlock.
create or replace function app_private.recount_ratings(p_listing uuid) returns void
language plpgsql security definer set search_path = ''
as $$
begin
  perform 1 from public.listings where id = p_listing for no key update;
  update public.listings l
  set rating_avg = r.avg, rating_count = r.n
  from (select round(avg(rating), 2) avg, count(*)::integer n from public.reviews where listing_id = p_listing) r
  where l.id = p_listing;
end
$$;

create or replace function app_private.recount_sales(p_listing uuid) returns void
language plpgsql security definer set search_path = ''
as $$
begin
  if p_listing is null then return; end if;
  perform 1 from public.listings where id = p_listing for no key update;
  update public.listings
  set sales_count = (select count(*) from public.purchases p where p.listing_id = p_listing and p.status = 'paid')
  where id = p_listing;
end
$$;
