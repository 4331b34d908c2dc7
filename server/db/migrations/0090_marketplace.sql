-- The resource marketplace: seller accounts, listings with their files, purchases (free claims and
-- paid checkouts) and reviews. It belongs to no workspace: every signed-in user reads the whole
-- marketplace, and what they see is decided here.
--
-- Who sees what:
--   * signed out: nothing at all;
--   * signed in: every seller account and every published listing;
--   * a seller: all of their own listings, in every status, and the purchases of them;
--   * a holder of a paid purchase (free claims included): that listing in any status but
--     "removed", so a copy stays downloadable after the seller takes it off the marketplace;
--   * moderators (is_moderator(), false until moderation exists): everything.
-- File rows and reviews follow their listing. The stored files themselves are guarded by the
-- storage policies of the next migration.
--
-- Status flow (triggers below): a listing is created as "draft"; an owner asking for
-- "published" gets "pending_review" (only with a non-preview file); an owner may take a live or
-- waiting listing back to "draft"; only a moderator or the server sets "published" or "removed"
-- or touches a removed listing. A live listing whose title, description or cover changes, or that
-- gains or loses a file, goes back to "pending_review" in the same statement.

-- Full-text search without a named configuration (what the client sends) uses the database's
-- default, which must be the one the search column is built with.
do $$ begin
  execute format('alter database %I set default_text_search_config = %L', current_database(), 'pg_catalog.english');
end $$;
set default_text_search_config = 'pg_catalog.english';

-- Moderators. Nobody until moderation is built; every policy that lets moderators in calls this.
create or replace function public.is_moderator() returns boolean
language sql stable security definer set search_path = ''
as $$ select false $$;

-- Whether the caller is active staff of some workspace (only staff may sell).
create or replace function public.is_staff_anywhere() returns boolean
language sql stable security definer set search_path = ''
as $$
  select exists (
    select 1 from public.memberships m
    where m.user_id = (select auth.uid()) and m.status = 'active' and m.role <> 'guardian'
      and public.has_workspace_access(m.org_id))
$$;

create table public.seller_accounts (
    user_id uuid primary key references public.profiles (id) on delete cascade,
    display_name text not null check (display_name = trim(display_name) and length(display_name) between 2 and 80),
    bio text check (bio = trim(bio) and length(bio) between 1 and 600),
    -- Written only by the server, from the payment provider.
    stripe_account_id text,
    charges_enabled boolean not null default false,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);
create unique index seller_accounts_stripe_account_idx on public.seller_accounts (stripe_account_id);

create or replace function app_private.listing_search_text(title text, description text, grades text[], goals text[])
returns tsvector
language sql immutable parallel safe
as $$
  select setweight(to_tsvector('pg_catalog.english', coalesce(title, '')), 'A')
      || setweight(to_tsvector('pg_catalog.english', coalesce(description, '')), 'B')
      || to_tsvector('pg_catalog.english', coalesce(array_to_string(grades, ' '), '') || ' ' || coalesce(array_to_string(goals, ' '), ''))
$$;
grant execute on function app_private.listing_search_text(text, text, text[], text[]) to authenticated, service_role, anon;

create table public.listings (
    id uuid primary key default gen_random_uuid(),
    seller_id uuid not null references public.seller_accounts (user_id) on delete cascade,
    title text not null check (length(trim(title)) between 4 and 120),
    description text not null check (length(trim(description)) >= 40 and length(description) <= 20000),
    kind text not null default 'resource' check (kind in ('resource', 'goal_pack', 'template', 'visual', 'guide')),
    price_cents integer not null default 0 check (price_cents = 0 or price_cents between 100 and 10000),
    grade_bands text[] not null default '{}' check (
        grade_bands <@ array['PreK', 'K–2', '3–5', '6–8', '9–12', 'Transition']::text[]),
    goal_areas text[] not null default '{}' check (
        goal_areas <@ array['Reading', 'Writing', 'Math', 'Communication', 'Social-emotional', 'Behavior',
                            'Life skills', 'Motor']::text[]),
    status text not null default 'draft' check (status in ('draft', 'pending_review', 'published', 'removed')),
    cover_path text check (length(cover_path) between 1 and 1024),
    rating_avg numeric(3, 2),
    rating_count integer not null default 0,
    sales_count integer not null default 0,
    published_at timestamptz,
    review_note text check (length(review_note) <= 1000),
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now(),
    search tsvector generated always as (app_private.listing_search_text(title, description, grade_bands, goal_areas)) stored
);
create index listings_search_idx on public.listings using gin (search);
create index listings_seller_idx on public.listings (seller_id, updated_at desc);
create index listings_published_new_idx on public.listings (published_at desc) where status = 'published';
create index listings_published_rating_idx on public.listings (rating_avg desc nulls last, rating_count desc, published_at desc)
    where status = 'published';
create index listings_published_popular_idx on public.listings (sales_count desc, published_at desc) where status = 'published';

create table public.listing_files (
    id uuid primary key default gen_random_uuid(),
    listing_id uuid not null references public.listings (id) on delete cascade,
    storage_path text not null unique,
    filename text not null check (length(filename) between 1 and 255 and filename !~ '[[:cntrl:]]'),
    mime_type text not null default 'application/octet-stream',
    size_bytes bigint not null default 0,
    is_preview boolean not null default false,
    created_at timestamptz not null default now()
);
create index listing_files_listing_idx on public.listing_files (listing_id, created_at);

create table public.purchases (
    id uuid primary key default gen_random_uuid(),
    buyer_id uuid not null references public.profiles (id) on delete cascade,
    listing_id uuid references public.listings (id) on delete set null,
    status text not null check (status in ('open', 'paid', 'expired', 'refunded')),
    amount_cents integer not null check (amount_cents >= 0),
    platform_fee_cents integer not null default 0 check (platform_fee_cents between 0 and amount_cents),
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);
create unique index purchases_one_paid_idx on public.purchases (buyer_id, listing_id) where status = 'paid';
create unique index purchases_one_open_idx on public.purchases (buyer_id, listing_id) where status = 'open';
create index purchases_listing_idx on public.purchases (listing_id, created_at desc);
create index purchases_buyer_idx on public.purchases (buyer_id, created_at desc);

create table public.reviews (
    id uuid primary key default gen_random_uuid(),
    listing_id uuid not null references public.listings (id) on delete cascade,
    buyer_id uuid not null references public.profiles (id) on delete cascade,
    rating integer not null check (rating between 1 and 5),
    body text check (body = trim(body) and length(body) between 1 and 2000),
    author_name text,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now(),
    unique (listing_id, buyer_id)
);

-- The payment provider's checkout session of a paid purchase, its page and the payment; kept
-- where no API role reads them.
create table app_private.purchase_checkouts (
    purchase_id uuid primary key references public.purchases (id) on delete cascade,
    checkout_session text not null unique,
    checkout_url text not null,
    payment_ref text
);

-- Payment provider events already handled, so a delivery repeated (even at the same moment) is
-- acted on once.
create table app_private.payment_events (
    id text primary key,
    kind text not null,
    received_at timestamptz not null default now()
);

-- Helpers used by the policies (security definer: they read the tables they guard).

-- Whether the caller holds a paid purchase (a free claim included) of the listing.
create or replace function public.has_listing(p_listing uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select exists (select 1 from public.purchases p
                 where p.listing_id = p_listing and p.buyer_id = (select auth.uid()) and p.status = 'paid')
$$;

-- Whether the caller may read the listing (the rules at the top of this file).
create or replace function public.sees_listing(p_listing uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select (select auth.uid()) is not null and exists (
    select 1 from public.listings l
    where l.id = p_listing
      and (l.status = 'published' or l.seller_id = (select auth.uid()) or public.is_moderator()
           or (l.status <> 'removed' and public.has_listing(l.id))))
$$;

-- Whether the caller may read (and so sign) a stored listing file: its owner; whoever sees the
-- listing when it is a preview; else holders of a purchase who still see the listing.
create or replace function public.can_read_listing_object(p_name text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select (select auth.uid()) is not null and (
    split_part(p_name, '/', 1) = (select auth.uid())::text
    or exists (
      select 1 from public.listing_files f
      where f.storage_path = p_name and public.sees_listing(f.listing_id)
        and (f.is_preview or public.has_listing(f.listing_id) or public.is_moderator())))
$$;

-- Whether the caller owns the listing named by the first two folders of a storage path.
create or replace function public.owns_listing_folder(p_name text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select (select auth.uid()) is not null
     and split_part(p_name, '/', 1) = (select auth.uid())::text
     and exists (select 1 from public.listings l
                 where l.id::text = split_part(p_name, '/', 2) and l.seller_id = (select auth.uid()))
$$;

-- Who is asking: a plain API caller (limited by the rules here) or the database's own work
-- (the server's service role, a definer procedure, a migration).
create or replace function app_private.is_api_caller() returns boolean
language sql stable
as $$ select current_user in ('authenticated', 'anon') $$;
grant execute on function app_private.is_api_caller() to authenticated, anon, service_role;

-- Triggers.

create trigger seller_accounts_touch before update on public.seller_accounts
    for each row execute function public.touch_updated_at();

create or replace function app_private.listing_has_main_file(p_listing uuid) returns boolean
language sql stable security definer set search_path = ''
as $$ select exists (select 1 from public.listing_files f where f.listing_id = p_listing and not f.is_preview) $$;

create or replace function app_private.seller_can_charge(p_seller uuid) returns boolean
language sql stable security definer set search_path = ''
as $$ select coalesce((select s.charges_enabled from public.seller_accounts s where s.user_id = p_seller), false) $$;

create or replace function app_private.listings_guard() returns trigger
language plpgsql
as $$
declare
    owner_asks boolean := app_private.is_api_caller() and not public.is_moderator();
begin
  if tg_op = 'INSERT' then
    if owner_asks then
      new.status := 'draft';
      new.published_at := null;
      new.review_note := null;
      new.rating_avg := null;
      new.rating_count := 0;
      new.sales_count := 0;
      if new.price_cents > 0 and not app_private.seller_can_charge(new.seller_id) then
        raise exception 'Set up payouts before charging for a listing' using errcode = '42501';
      end if;
    end if;
    if new.cover_path is not null and not starts_with(new.cover_path, new.seller_id::text || '/' || new.id::text || '/') then
      raise exception 'The cover must be stored under the listing''s own folder' using errcode = '22023';
    end if;
    if new.status = 'published' and new.published_at is null then new.published_at := now(); end if;
    return new;
  end if;

  if new.cover_path is distinct from old.cover_path and new.cover_path is not null
     and not starts_with(new.cover_path, new.seller_id::text || '/' || new.id::text || '/') then
    raise exception 'The cover must be stored under the listing''s own folder' using errcode = '22023';
  end if;

  if owner_asks then
    if old.status = 'removed' then
      raise exception 'This listing was removed by Velmora and can''t be changed' using errcode = '42501';
    end if;
    if new.price_cents > 0 and new.price_cents is distinct from old.price_cents
       and not app_private.seller_can_charge(new.seller_id) then
      raise exception 'Set up payouts before charging for a listing' using errcode = '42501';
    end if;
    if new.status is distinct from old.status then
      if new.status in ('published', 'pending_review') then
        if old.status = 'published' then
          new.status := 'published';
        else
          if not app_private.listing_has_main_file(new.id) then
            raise exception 'Add at least one file before sending it for review' using errcode = 'P0001';
          end if;
          new.status := 'pending_review';
        end if;
      elsif new.status = 'draft' then
        null;  -- taking a live or waiting listing back
      else
        raise exception 'Only Velmora''s moderators can do that' using errcode = '42501';
      end if;
    end if;
    if new.status = 'published' and (new.title is distinct from old.title
        or new.description is distinct from old.description or new.cover_path is distinct from old.cover_path) then
      new.status := 'pending_review';
    end if;
  elsif new.status = 'published' and old.status is distinct from 'published' and new.published_at is not distinct from old.published_at then
    new.published_at := now();
  end if;

  if (new.title, new.description, new.kind, new.price_cents, new.grade_bands, new.goal_areas, new.status,
      new.cover_path, new.review_note)
     is distinct from
     (old.title, old.description, old.kind, old.price_cents, old.grade_bands, old.goal_areas, old.status,
      old.cover_path, old.review_note) then
    new.updated_at := now();
  end if;
  return new;
end
$$;
create trigger listings_guard before insert or update on public.listings
    for each row execute function app_private.listings_guard();

-- A listing with sales or an open checkout stays: buyers keep their records and their files.
create or replace function app_private.listings_keep_sold() returns trigger
language plpgsql
as $$
begin
  if app_private.is_api_caller() and app_private.listing_has_purchases(old.id) then
    raise exception 'A listing with sales can''t be deleted. Take it off the marketplace instead.' using errcode = 'P0001';
  end if;
  return old;
end
$$;

create or replace function app_private.listing_has_purchases(p_listing uuid) returns boolean
language sql stable security definer set search_path = ''
as $$ select exists (select 1 from public.purchases p where p.listing_id = p_listing and p.status in ('paid', 'open')) $$;

create trigger listings_keep_sold before delete on public.listings
    for each row execute function app_private.listings_keep_sold();

-- File rows: only for an object already stored under the owner's folder of this listing; size
-- and type come from the stored object, never from the caller. A live listing that gains or
-- loses a file goes back to review.
create or replace function app_private.listing_files_fill() returns trigger
language plpgsql security definer set search_path = ''
as $$
declare
    stored storage.objects;
    seller uuid;
begin
  select l.seller_id into seller from public.listings l where l.id = new.listing_id;
  if seller is null or not starts_with(new.storage_path, seller::text || '/' || new.listing_id::text || '/') then
    raise exception 'Files must be stored under the listing''s own folder' using errcode = '22023';
  end if;
  select * into stored from storage.objects o where o.bucket_id = 'marketplace-files' and o.name = new.storage_path;
  if not found then
    raise exception 'Upload the file before adding it to the listing' using errcode = '22023';
  end if;
  new.size_bytes := stored.size;
  new.mime_type := stored.content_type;
  new.created_at := now();
  return new;
end
$$;
create trigger listing_files_fill before insert on public.listing_files
    for each row execute function app_private.listing_files_fill();

create or replace function app_private.listing_files_review() returns trigger
language plpgsql security definer set search_path = ''
as $$
declare
    changed uuid := coalesce(new.listing_id, old.listing_id);
begin
  update public.listings set status = 'pending_review', updated_at = now()
  where id = changed and status = 'published';
  return null;
end
$$;
create trigger listing_files_review after insert or delete on public.listing_files
    for each row execute function app_private.listing_files_review();

-- sales_count counts paid purchases. The listing row is locked before counting, so purchases
-- committed at the same moment are all counted.
create trigger purchases_touch before update on public.purchases
    for each row execute function public.touch_updated_at();

create or replace function app_private.recount_sales(p_listing uuid) returns void
language plpgsql security definer set search_path = ''
as $$
begin
  if p_listing is null then return; end if;
  perform 1 from public.listings where id = p_listing for update;
  update public.listings
  set sales_count = (select count(*) from public.purchases p where p.listing_id = p_listing and p.status = 'paid')
  where id = p_listing;
end
$$;

create or replace function app_private.purchases_recount() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
  if tg_op in ('UPDATE', 'DELETE') then perform app_private.recount_sales(old.listing_id); end if;
  if tg_op in ('INSERT', 'UPDATE') and (tg_op = 'INSERT' or new.listing_id is distinct from old.listing_id) then
    perform app_private.recount_sales(new.listing_id);
  end if;
  return null;
end
$$;
create trigger purchases_recount after insert or update of status, listing_id or delete on public.purchases
    for each row execute function app_private.purchases_recount();

-- rating_avg and rating_count follow the reviews, recounted under the listing's row lock.
create or replace function app_private.recount_ratings(p_listing uuid) returns void
language plpgsql security definer set search_path = ''
as $$
begin
  perform 1 from public.listings where id = p_listing for update;
  update public.listings l
  set rating_avg = r.avg, rating_count = r.n
  from (select round(avg(rating), 2) avg, count(*)::integer n from public.reviews where listing_id = p_listing) r
  where l.id = p_listing;
end
$$;

create or replace function app_private.reviews_recount() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
  if tg_op in ('UPDATE', 'DELETE') then perform app_private.recount_ratings(old.listing_id); end if;
  if tg_op = 'INSERT' or (tg_op = 'UPDATE' and new.listing_id is distinct from old.listing_id) then
    perform app_private.recount_ratings(new.listing_id);
  end if;
  return null;
end
$$;
create trigger reviews_recount after insert or update of rating, listing_id or delete on public.reviews
    for each row execute function app_private.reviews_recount();

-- Row-level security.
alter table public.seller_accounts enable row level security;
alter table public.listings enable row level security;
alter table public.listing_files enable row level security;
alter table public.purchases enable row level security;
alter table public.reviews enable row level security;

create policy seller_accounts_read on public.seller_accounts for select to authenticated using (true);
create policy seller_accounts_create on public.seller_accounts for insert to authenticated
    with check (user_id = (select auth.uid()) and public.is_staff_anywhere());
create policy seller_accounts_edit on public.seller_accounts for update to authenticated
    using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));

create policy listings_read on public.listings for select to authenticated
    using (status = 'published' or seller_id = (select auth.uid()) or public.is_moderator()
           or (status <> 'removed' and public.has_listing(id)));
create policy listings_create on public.listings for insert to authenticated
    with check (seller_id = (select auth.uid()));
create policy listings_edit on public.listings for update to authenticated
    using (seller_id = (select auth.uid()) or public.is_moderator())
    with check (seller_id = (select auth.uid()) or public.is_moderator());
create policy listings_delete on public.listings for delete to authenticated
    using (seller_id = (select auth.uid()));

create policy listing_files_read on public.listing_files for select to authenticated
    using (public.sees_listing(listing_id));
create policy listing_files_add on public.listing_files for insert to authenticated
    with check (exists (select 1 from public.listings l
                        where l.id = listing_id and l.seller_id = (select auth.uid()) and l.status <> 'removed'));
create policy listing_files_remove on public.listing_files for delete to authenticated
    using (exists (select 1 from public.listings l
                   where l.id = listing_id and l.seller_id = (select auth.uid()) and l.status <> 'removed'));

create policy purchases_read on public.purchases for select to authenticated
    using (buyer_id = (select auth.uid())
           or exists (select 1 from public.listings l where l.id = listing_id and l.seller_id = (select auth.uid())));

create policy reviews_read on public.reviews for select to authenticated
    using (public.sees_listing(listing_id));

revoke all on public.seller_accounts, public.listings, public.listing_files, public.purchases, public.reviews
    from anon, authenticated, service_role;
grant select on public.seller_accounts, public.listings, public.listing_files, public.reviews to authenticated;
grant select on public.purchases to authenticated;
grant insert (user_id, display_name, bio) on public.seller_accounts to authenticated;
grant update (display_name, bio) on public.seller_accounts to authenticated;
grant insert (id, seller_id, title, description, kind, price_cents, grade_bands, goal_areas, status, cover_path)
    on public.listings to authenticated;
grant update (title, description, kind, price_cents, grade_bands, goal_areas, status, cover_path)
    on public.listings to authenticated;
grant delete on public.listings to authenticated;
grant insert (listing_id, storage_path, filename, mime_type, size_bytes, is_preview) on public.listing_files to authenticated;
grant delete on public.listing_files to authenticated;
grant all on public.seller_accounts, public.listings, public.listing_files, public.purchases, public.reviews
    to service_role;

revoke all on function public.is_moderator(), public.is_staff_anywhere(), public.has_listing(uuid),
    public.sees_listing(uuid), public.can_read_listing_object(text), public.owns_listing_folder(text) from public, anon;
grant execute on function public.is_moderator(), public.is_staff_anywhere(), public.has_listing(uuid),
    public.sees_listing(uuid), public.can_read_listing_object(text), public.owns_listing_folder(text)
    to authenticated, service_role;
grant execute on function app_private.listing_has_main_file(uuid), app_private.seller_can_charge(uuid),
    app_private.listing_has_purchases(uuid) to authenticated, service_role;
