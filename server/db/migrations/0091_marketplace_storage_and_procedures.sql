-- Marketplace storage (covers are public, files private) and the procedures behind claims and
-- paid checkouts. Purchases are written only here: a free claim by the buyer, a paid one only by
-- the server after the payment provider (or the local test checkout) confirmed the payment.

insert into storage.buckets (id, name, public, file_size_limit, allowed_mime_types) values
  ('marketplace-covers', 'marketplace-covers', true, 5242880, array['image/png', 'image/jpeg', 'image/webp']),
  ('marketplace-files', 'marketplace-files', false, 104857600, array[
    'application/pdf',
    'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
    'application/vnd.openxmlformats-officedocument.presentationml.presentation',
    'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
    'image/png', 'image/jpeg', 'application/zip', 'application/octet-stream'])
on conflict (id) do update set public = excluded.public, file_size_limit = excluded.file_size_limit,
    allowed_mime_types = excluded.allowed_mime_types;

-- Writes only under <own id>/<own listing id>/ in either bucket.
create policy marketplace_objects_add on storage.objects for insert to authenticated
    with check (bucket_id in ('marketplace-covers', 'marketplace-files') and public.owns_listing_folder(name));
create policy marketplace_objects_replace on storage.objects for update to authenticated
    using (bucket_id in ('marketplace-covers', 'marketplace-files') and public.owns_listing_folder(name))
    with check (bucket_id in ('marketplace-covers', 'marketplace-files') and public.owns_listing_folder(name));
create policy marketplace_objects_remove on storage.objects for delete to authenticated
    using (bucket_id in ('marketplace-covers', 'marketplace-files')
           and split_part(name, '/', 1) = (select auth.uid())::text);
-- Covers are public; files are read (and signed) by those can_read_listing_object lets in.
create policy marketplace_covers_read on storage.objects for select to authenticated, anon
    using (bucket_id = 'marketplace-covers');
create policy marketplace_files_read on storage.objects for select to authenticated
    using (bucket_id = 'marketplace-files' and public.can_read_listing_object(name));

-- A free claim: a 0-cent paid purchase of someone else's published free listing. A repeated or
-- simultaneous claim leaves one row and succeeds.
create or replace function public.claim_free_listing(p_listing uuid) returns uuid
language plpgsql security definer set search_path = ''
as $$
declare
    me uuid := (select auth.uid());
    target public.listings;
    claimed uuid;
begin
  if me is null then
    raise exception 'Sign in to add resources to your library' using errcode = '42501';
  end if;
  select * into target from public.listings where id = p_listing;
  if not found or target.status <> 'published' then
    raise exception 'This resource isn’t available.' using errcode = 'P0002';
  end if;
  if target.seller_id = me then
    raise exception 'This is your own listing.' using errcode = 'P0001';
  end if;
  if target.price_cents <> 0 then
    raise exception 'This resource isn’t free.' using errcode = 'P0001';
  end if;
  insert into public.purchases (buyer_id, listing_id, status, amount_cents, platform_fee_cents)
  values (me, p_listing, 'paid', 0, 0)
  on conflict (buyer_id, listing_id) where status = 'paid' do nothing
  returning id into claimed;
  if claimed is null then
    select id into claimed from public.purchases
    where buyer_id = me and listing_id = p_listing and status = 'paid';
  end if;
  return claimed;
end
$$;
revoke all on function public.claim_free_listing(uuid) from public, anon;
grant execute on function public.claim_free_listing(uuid) to authenticated;

-- Server side of paid checkouts (service role only).

-- Opens (or reuses) the buyer's checkout of a listing, fixing its amount and fee. Returns the
-- purchase with its session and page when one was already made, so a double click gets one
-- page. Refusals carry a message the app shows.
create or replace function app_private.market_open_checkout(p_buyer uuid, p_listing uuid, p_fee_percent integer)
returns public.purchases
language plpgsql security definer set search_path = ''
as $$
declare
    target public.listings;
    seller public.seller_accounts;
    row_ public.purchases;
    fee integer;
begin
  -- One checkout is opened at a time per buyer and listing.
  perform pg_advisory_xact_lock(hashtextextended(p_buyer::text || '/' || p_listing::text, 7));
  select * into target from public.listings where id = p_listing;
  if not found or target.status <> 'published' then
    raise exception 'This resource isn’t available.' using errcode = 'P0002';
  end if;
  if target.price_cents = 0 then
    raise exception 'This resource is free. Add it to your library instead.' using errcode = 'P0001';
  end if;
  if target.seller_id = p_buyer then
    raise exception 'This is your own listing.' using errcode = 'P0001';
  end if;
  if exists (select 1 from public.purchases where buyer_id = p_buyer and listing_id = p_listing and status = 'paid') then
    raise exception 'This resource is already in your library.' using errcode = 'P0001';
  end if;
  select * into seller from public.seller_accounts where user_id = target.seller_id;
  if not coalesce(seller.charges_enabled, false) or seller.stripe_account_id is null then
    raise exception 'This seller can’t take payments right now.' using errcode = 'P0001';
  end if;

  select * into row_ from public.purchases
  where buyer_id = p_buyer and listing_id = p_listing and status = 'open';
  if found and row_.amount_cents = target.price_cents then
    return row_;
  end if;
  if found then
    -- The price changed since: that checkout is closed and a new one made at today's price.
    update public.purchases set status = 'expired' where id = row_.id;
  end if;
  fee := round(target.price_cents * p_fee_percent / 100.0);
  insert into public.purchases (buyer_id, listing_id, status, amount_cents, platform_fee_cents)
  values (p_buyer, p_listing, 'open', target.price_cents, fee)
  returning * into row_;
  return row_;
end
$$;

create or replace function app_private.market_attach_session(p_purchase uuid, p_session text, p_url text)
returns void
language sql security definer set search_path = ''
as $$
  insert into app_private.purchase_checkouts (purchase_id, checkout_session, checkout_url)
  values (p_purchase, p_session, p_url)
$$;

-- Grants a checkout whose payment was confirmed, in one transaction, at the amount fixed when it
-- was opened. Answers 'granted', 'already' (this session was granted before), 'refund' (the buyer
-- already had the listing, or it is gone or removed: this payment is marked refunded and must be
-- paid back), 'mismatch' (another amount was paid: nothing granted) or 'unknown'.
create or replace function app_private.market_grant(p_session text, p_amount integer, p_payment_ref text)
returns text
language plpgsql security definer set search_path = ''
as $$
declare
    row_ public.purchases;
    listing_status text;
begin
  select p.* into row_ from public.purchases p
  join app_private.purchase_checkouts k on k.purchase_id = p.id
  where k.checkout_session = p_session
  for update of p;
  if not found then return 'unknown'; end if;
  if row_.status = 'paid' then return 'already'; end if;
  if row_.status = 'refunded' then return 'already'; end if;
  if p_amount is distinct from row_.amount_cents then return 'mismatch'; end if;
  select status into listing_status from public.listings where id = row_.listing_id;
  perform pg_advisory_xact_lock(hashtextextended(row_.buyer_id::text || '/' || coalesce(row_.listing_id::text, ''), 7));
  if listing_status is null or listing_status = 'removed'
     or exists (select 1 from public.purchases p
                where p.buyer_id = row_.buyer_id and p.listing_id = row_.listing_id and p.status = 'paid') then
    update public.purchases set status = 'refunded' where id = row_.id;
    update app_private.purchase_checkouts set payment_ref = p_payment_ref where purchase_id = row_.id;
    return 'refund';
  end if;
  update public.purchases set status = 'paid' where id = row_.id;
  update app_private.purchase_checkouts set payment_ref = p_payment_ref where purchase_id = row_.id;
  return 'granted';
end
$$;

-- A checkout the buyer abandoned or the provider let expire.
create or replace function app_private.market_expire(p_session text) returns boolean
language sql security definer set search_path = ''
as $$
  with closed as (
    update public.purchases set status = 'expired'
    where status = 'open'
      and id = (select k.purchase_id from app_private.purchase_checkouts k where k.checkout_session = p_session)
    returning 1)
  select exists (select 1 from closed)
$$;

-- Records a provider event; false when it was handled before (or is being handled right now by
-- another delivery, which this call waits for).
create or replace function app_private.market_first_delivery(p_event text, p_kind text) returns boolean
language sql security definer set search_path = ''
as $$
  with added as (
    insert into app_private.payment_events (id, kind) values (p_event, p_kind) on conflict (id) do nothing returning 1)
  select exists (select 1 from added)
$$;

grant usage on schema app_private to service_role;
-- The server reads a checkout's page (double clicks, the test pages); writes go through the functions.
grant select on app_private.purchase_checkouts to service_role;
grant execute on function app_private.market_open_checkout(uuid, uuid, integer), app_private.market_attach_session(uuid, text, text),
    app_private.market_grant(text, integer, text), app_private.market_expire(text),
    app_private.market_first_delivery(text, text) to service_role;
