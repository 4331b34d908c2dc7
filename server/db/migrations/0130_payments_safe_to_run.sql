-- Payments that are safe to run for real.
--
-- * The payment mode ("off", "test" or "live") is recorded by the server at each start, so the
--   database refuses paid listings and checkouts when no provider is configured, and test payout
--   accounts never survive into live mode.
-- * A seller's provider account id and its raw charge status move to seller_payouts, which only
--   the seller and moderators read; everyone else sees seller_accounts.can_charge, a yes/no.
-- * A purchase records the tax the provider added apart from its amount. A payment that does not
--   match its checkout, or that must be paid back, is "checking" until the provider confirms the
--   refund ("refunded"); one the provider could not refund stays "checking" and is listed for
--   moderators. A disputed payment withdraws access ("disputed") until the dispute is won.
-- * Refunds and disputes that arrive before the payment's completion are remembered, so the late
--   completion grants nothing.
-- * Checkouts left open for a day are closed by a scheduled job.

create table app_private.payment_mode (
    only_row boolean primary key default true check (only_row),
    mode text not null check (mode in ('off', 'test', 'live')),
    changed_at timestamptz not null default now()
);
-- Databases made before the mode existed ran the local test checkout.
insert into app_private.payment_mode (mode) values ('test');

create or replace function app_private.payments_mode() returns text
language sql stable security definer set search_path = ''
as $$ select coalesce((select m.mode from app_private.payment_mode m), 'off') $$;

create table public.seller_payouts (
    user_id uuid primary key references public.seller_accounts (user_id) on delete cascade,
    provider_account_id text unique,
    charges_enabled boolean not null default false,
    -- When the provider made the account event last applied; older events arriving later are ignored.
    status_at timestamptz,
    updated_at timestamptz not null default now()
);
insert into public.seller_payouts (user_id, provider_account_id, charges_enabled)
select user_id, stripe_account_id, charges_enabled from public.seller_accounts
where stripe_account_id is not null or charges_enabled;

alter table public.seller_accounts add column can_charge boolean not null default false;
update public.seller_accounts set can_charge = charges_enabled and stripe_account_id is not null;
alter table public.seller_accounts drop column stripe_account_id, drop column charges_enabled;

create trigger seller_payouts_touch before update on public.seller_payouts
    for each row execute function public.touch_updated_at();

-- Whether a seller can take payments on this server now, from their payout account and the mode.
create or replace function app_private.payouts_can_charge(p_seller uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select app_private.payments_mode() <> 'off' and coalesce(
    (select p.charges_enabled and p.provider_account_id is not null from public.seller_payouts p where p.user_id = p_seller), false)
$$;

create or replace function app_private.seller_payouts_publish() returns trigger
language plpgsql security definer set search_path = ''
as $$
declare
    seller uuid := coalesce(new.user_id, old.user_id);
begin
  update public.seller_accounts set can_charge = app_private.payouts_can_charge(seller)
  where user_id = seller and can_charge is distinct from app_private.payouts_can_charge(seller);
  return null;
end
$$;
create trigger seller_payouts_publish after insert or update or delete on public.seller_payouts
    for each row execute function app_private.seller_payouts_publish();

create or replace function app_private.seller_can_charge(p_seller uuid) returns boolean
language sql stable security definer set search_path = ''
as $$ select app_private.payouts_can_charge(p_seller) $$;

-- Called by the server at start with its mode. Leaving test mode drops the test payout accounts,
-- which stand for no real account at any provider.
create or replace function app_private.market_set_payments_mode(p_mode text) returns void
language plpgsql security definer set search_path = ''
as $$
begin
  insert into app_private.payment_mode (mode) values (p_mode)
  on conflict (only_row) do update set mode = excluded.mode, changed_at = now()
  where app_private.payment_mode.mode is distinct from excluded.mode;
  if p_mode <> 'test' then
    delete from public.seller_payouts where provider_account_id like 'test\_acct\_%';
  end if;
  update public.seller_accounts s set can_charge = app_private.payouts_can_charge(s.user_id)
  where s.can_charge is distinct from app_private.payouts_can_charge(s.user_id);
end
$$;

-- Paid listings need payments: a clear refusal instead of the payout hint when they are off.
create or replace function app_private.listings_need_payments() returns trigger
language plpgsql
as $$
begin
  if app_private.is_api_caller() and new.price_cents > 0
     and (tg_op = 'INSERT' or new.price_cents is distinct from old.price_cents)
     and app_private.payments_mode() = 'off' then
    raise exception 'Paid resources aren’t set up on this server.' using errcode = '42501';
  end if;
  return new;
end
$$;
-- Named to run before listings_guard (triggers fire in name order).
create trigger listings_check_payments before insert or update of price_cents on public.listings
    for each row execute function app_private.listings_need_payments();

-- Purchases: tax apart, and the states of a payment being checked or taken back.
alter table public.purchases drop constraint purchases_status_check;
alter table public.purchases add constraint purchases_status_check
    check (status in ('open', 'paid', 'expired', 'refunded', 'checking', 'disputed'));
alter table public.purchases add column tax_cents integer not null default 0 check (tax_cents >= 0);
create index purchases_open_age_idx on public.purchases (created_at) where status = 'open';

alter table app_private.purchase_checkouts
    alter column checkout_session drop not null,
    alter column checkout_url drop not null,
    add column paid_subtotal_cents integer,
    -- Why a payment waits for a refund or a moderator, in words for the moderators.
    add column problem text;
create index purchase_checkouts_payment_idx on app_private.purchase_checkouts (payment_ref);

-- Refunds and disputes the provider reported for a payment no checkout names yet.
create table app_private.payment_reversals (
    payment_ref text primary key,
    kind text not null check (kind in ('refunded', 'disputed')),
    received_at timestamptz not null default now()
);

create policy seller_payouts_read on public.seller_payouts for select to authenticated
    using (user_id = (select auth.uid()) or (select public.is_moderator()));
alter table public.seller_payouts enable row level security;
revoke all on public.seller_payouts from anon, authenticated, service_role;
grant select on public.seller_payouts to authenticated;
grant all on public.seller_payouts to service_role;

create policy purchases_moderators_read on public.purchases for select to authenticated
    using ((select public.is_moderator()));

-- Opens (or reuses) the buyer's checkout of a listing, fixing its amount and fee, in a short
-- transaction of its own: the server calls the provider after it commits. Answers the purchase;
-- its checkout row, when it has a page already, lets a second click reuse that page.
create or replace function app_private.market_open_checkout(p_buyer uuid, p_listing uuid, p_fee_percent integer)
returns public.purchases
language plpgsql security definer set search_path = ''
as $$
declare
    target public.listings;
    row_ public.purchases;
    fee integer;
begin
  -- One checkout is opened at a time per buyer and listing.
  perform pg_advisory_xact_lock(hashtextextended(p_buyer::text || '/' || p_listing::text, 7));
  if app_private.payments_mode() = 'off' then
    raise exception 'Paid resources aren’t set up on this server.' using errcode = 'P0001';
  end if;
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
  if not app_private.payouts_can_charge(target.seller_id) then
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

-- Stores the provider's session of a checkout; a second click that reached the provider too
-- (with the same idempotency key, so the same session) finds it stored and gets the same page.
drop function app_private.market_attach_session(uuid, text, text);
create function app_private.market_attach_session(p_purchase uuid, p_session text, p_url text)
returns text
language plpgsql security definer set search_path = ''
as $$
declare
    stored text;
begin
  insert into app_private.purchase_checkouts (purchase_id, checkout_session, checkout_url)
  values (p_purchase, p_session, p_url)
  on conflict (purchase_id) do update set checkout_session = excluded.checkout_session, checkout_url = excluded.checkout_url
  where app_private.purchase_checkouts.checkout_url is null;
  select k.checkout_url into stored from app_private.purchase_checkouts k where k.purchase_id = p_purchase;
  return stored;
end
$$;

-- Grants a checkout whose payment was confirmed, at the amount fixed when it was opened, compared
-- with the provider's subtotal before tax; the tax is recorded apart. Answers:
--   'granted';
--   'already'   this session was handled before;
--   'reversed'  the payment was refunded or disputed before its completion arrived: not granted;
--   'refund'    the payment must be paid back (another amount was paid, the buyer already had the
--               listing, or it is gone or removed): the purchase is 'checking' until
--               market_refund_done, and the reason is kept for moderators;
--   'unknown'.
drop function app_private.market_grant(text, integer, text);
create function app_private.market_grant(p_session text, p_subtotal integer, p_tax integer, p_payment_ref text)
returns text
language plpgsql security definer set search_path = ''
as $$
declare
    row_ public.purchases;
    listing_status text;
    reversal text;
    reason text;
begin
  select p.* into row_ from public.purchases p
  join app_private.purchase_checkouts k on k.purchase_id = p.id
  where k.checkout_session = p_session
  for update of p;
  if not found then return 'unknown'; end if;
  if row_.status not in ('open', 'expired') then return 'already'; end if;
  update app_private.purchase_checkouts
  set payment_ref = p_payment_ref, paid_subtotal_cents = p_subtotal
  where purchase_id = row_.id;

  select r.kind into reversal from app_private.payment_reversals r where r.payment_ref = p_payment_ref;
  if reversal is not null then
    update public.purchases set status = reversal, tax_cents = coalesce(p_tax, 0) where id = row_.id;
    return 'reversed';
  end if;

  perform pg_advisory_xact_lock(hashtextextended(row_.buyer_id::text || '/' || coalesce(row_.listing_id::text, ''), 7));
  select status into listing_status from public.listings where id = row_.listing_id;
  if p_subtotal is distinct from row_.amount_cents then
    reason := format('paid %s before tax for a checkout of %s', coalesce(p_subtotal::text, 'an unknown amount'), row_.amount_cents);
  elsif listing_status is null or listing_status = 'removed' then
    reason := 'the listing was removed before the payment arrived';
  elsif exists (select 1 from public.purchases p
                where p.buyer_id = row_.buyer_id and p.listing_id = row_.listing_id and p.status = 'paid') then
    reason := 'the buyer already had this listing';
  end if;
  if reason is not null then
    update public.purchases set status = 'checking', tax_cents = coalesce(p_tax, 0) where id = row_.id;
    update app_private.purchase_checkouts set problem = reason where purchase_id = row_.id;
    return 'refund';
  end if;
  update public.purchases set status = 'paid', tax_cents = coalesce(p_tax, 0) where id = row_.id;
  return 'granted';
end
$$;

-- After the provider refunded a payment that was being checked; or, when it could not, the reason
-- it gave, for the moderators.
create or replace function app_private.market_refund_done(p_payment_ref text, p_failure text) returns void
language plpgsql security definer set search_path = ''
as $$
begin
  if p_failure is null then
    update public.purchases p set status = 'refunded'
    from app_private.purchase_checkouts k
    where k.purchase_id = p.id and k.payment_ref = p_payment_ref and p.status = 'checking';
  else
    update app_private.purchase_checkouts k set problem = k.problem || '; the refund failed: ' || p_failure
    where k.payment_ref = p_payment_ref;
  end if;
end
$$;

-- A refund or dispute reported by the provider: the purchase loses access ('refunded',
-- 'disputed'; sales counts follow by trigger), or, when its completion has not arrived yet, the
-- reversal waits for it. A won dispute ('won') gives access back. Answers what changed.
create or replace function app_private.market_reverse(p_payment_ref text, p_kind text) returns text
language plpgsql security definer set search_path = ''
as $$
declare
    row_ public.purchases;
begin
  select p.* into row_ from public.purchases p
  join app_private.purchase_checkouts k on k.purchase_id = p.id
  where k.payment_ref = p_payment_ref
  for update of p;
  if not found then
    if p_kind = 'won' then
      delete from app_private.payment_reversals where payment_ref = p_payment_ref;
      return 'unknown';
    end if;
    insert into app_private.payment_reversals (payment_ref, kind) values (p_payment_ref, p_kind)
    on conflict (payment_ref) do update set kind = excluded.kind;
    return 'waiting';
  end if;
  if p_kind = 'won' then
    if row_.status <> 'disputed' then return 'unchanged'; end if;
    update public.purchases set status = 'paid' where id = row_.id;
    return 'restored';
  end if;
  if row_.status = 'refunded' or row_.status = p_kind then return 'unchanged'; end if;
  update public.purchases set status = p_kind where id = row_.id;
  return p_kind;
end
$$;

-- An account event from the provider, applied only when it is newer than the last one applied.
create or replace function app_private.market_account_updated(p_account text, p_enabled boolean, p_at timestamptz)
returns boolean
language sql security definer set search_path = ''
as $$
  with changed as (
    update public.seller_payouts set charges_enabled = p_enabled, status_at = p_at
    where provider_account_id = p_account and (status_at is null or status_at <= p_at)
    returning 1)
  select exists (select 1 from changed)
$$;

-- Payments waiting for a refund the provider could not make: the moderators' list.
create or replace function public.market_payment_problems()
returns table (purchase_id uuid, buyer_id uuid, listing_id uuid, amount_cents integer, tax_cents integer,
               paid_subtotal_cents integer, payment_ref text, problem text, created_at timestamptz)
language plpgsql stable security definer set search_path = ''
as $$
begin
  if not public.is_moderator() then
    raise exception 'Only Velmora''s moderators can see payment problems' using errcode = '42501';
  end if;
  return query
    select p.id, p.buyer_id, p.listing_id, p.amount_cents, p.tax_cents, k.paid_subtotal_cents, k.payment_ref, k.problem,
           p.created_at
    from public.purchases p join app_private.purchase_checkouts k on k.purchase_id = p.id
    where p.status = 'checking'
    order by p.created_at;
end
$$;

-- Checkouts nobody finished within a day (the provider's pages expire by then) are closed; a
-- payment that still arrives for one is granted as usual.
create or replace function app_private.expire_stale_checkouts(p_batch integer) returns integer
language sql security definer set search_path = ''
as $$
  with stale as (
    select id from public.purchases
    where status = 'open' and created_at < now() - interval '1 day'
    order by created_at limit p_batch
    for update skip locked),
  closed as (
    update public.purchases p set status = 'expired' from stale where p.id = stale.id returning 1)
  select count(*)::integer from closed
$$;
insert into app_private.scheduled_jobs (name, procedure, interval_seconds, batch_size)
values ('expire_stale_checkouts', 'app_private.expire_stale_checkouts(integer)', 3600, 500);

-- What the marketplace holds about a person, with the payout account now apart.
create or replace function app_private.export_marketplace(p_user uuid) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select jsonb_build_object(
    'seller', (select jsonb_build_object('display_name', a.display_name, 'bio', a.bio,
                                         'payouts_enabled', coalesce(p.charges_enabled, false), 'created_at', a.created_at)
               from public.seller_accounts a left join public.seller_payouts p on p.user_id = a.user_id
               where a.user_id = p_user),
    'listings', coalesce((
      select jsonb_agg(jsonb_build_object('title', l.title, 'description', l.description, 'kind', l.kind,
                                          'price_cents', l.price_cents, 'status', l.status, 'sales', l.sales_count,
                                          'created_at', l.created_at)
                       order by l.created_at)
      from public.listings l where l.seller_id = p_user), '[]'),
    'purchases', coalesce((
      select jsonb_agg(jsonb_build_object('listing', l.title, 'status', pu.status, 'amount_cents', pu.amount_cents,
                                          'tax_cents', pu.tax_cents, 'at', pu.created_at)
                       order by pu.created_at)
      from public.purchases pu left join public.listings l on l.id = pu.listing_id
      where pu.buyer_id = p_user), '[]'),
    'reviews', coalesce((
      select jsonb_agg(jsonb_build_object('listing', l.title, 'rating', r.rating, 'body', r.body, 'at', r.created_at)
                       order by r.created_at)
      from public.reviews r join public.listings l on l.id = r.listing_id
      where r.buyer_id = p_user), '[]'))
$$;

insert into app_private.personal_data_columns (table_name, column_name, section) values
  ('public.seller_payouts', 'user_id', 'marketplace');

revoke all on function app_private.payments_mode(), app_private.payouts_can_charge(uuid),
    app_private.market_set_payments_mode(text), app_private.market_open_checkout(uuid, uuid, integer),
    app_private.market_attach_session(uuid, text, text), app_private.market_grant(text, integer, integer, text),
    app_private.market_refund_done(text, text), app_private.market_reverse(text, text),
    app_private.market_account_updated(text, boolean, timestamptz), app_private.expire_stale_checkouts(integer),
    public.market_payment_problems() from public;
grant execute on function app_private.payments_mode(), app_private.payouts_can_charge(uuid) to authenticated, service_role;
grant execute on function app_private.market_set_payments_mode(text), app_private.market_open_checkout(uuid, uuid, integer),
    app_private.market_attach_session(uuid, text, text), app_private.market_grant(text, integer, integer, text),
    app_private.market_refund_done(text, text), app_private.market_reverse(text, text),
    app_private.market_account_updated(text, boolean, timestamptz), app_private.expire_stale_checkouts(integer)
    to service_role;
grant execute on function public.market_payment_problems() to authenticated;
