-- What the marketplace holds about a person, for the personal-data export and account deletion.

create or replace function app_private.export_marketplace(p_user uuid) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select jsonb_build_object(
    'seller', (select jsonb_build_object('display_name', a.display_name, 'bio', a.bio,
                                         'payouts_enabled', a.charges_enabled, 'created_at', a.created_at)
               from public.seller_accounts a where a.user_id = p_user),
    'listings', coalesce((
      select jsonb_agg(jsonb_build_object('title', l.title, 'description', l.description, 'kind', l.kind,
                                          'price_cents', l.price_cents, 'status', l.status, 'sales', l.sales_count,
                                          'created_at', l.created_at)
                       order by l.created_at)
      from public.listings l where l.seller_id = p_user), '[]'),
    'purchases', coalesce((
      select jsonb_agg(jsonb_build_object('listing', l.title, 'status', pu.status, 'amount_cents', pu.amount_cents,
                                          'at', pu.created_at)
                       order by pu.created_at)
      from public.purchases pu left join public.listings l on l.id = pu.listing_id
      where pu.buyer_id = p_user), '[]'),
    'reviews', coalesce((
      select jsonb_agg(jsonb_build_object('listing', l.title, 'rating', r.rating, 'body', r.body, 'at', r.created_at)
                       order by r.created_at)
      from public.reviews r join public.listings l on l.id = r.listing_id
      where r.buyer_id = p_user), '[]'))
$$;

-- A seller's covers and files live in a folder named by their id; they go with the listings.
create or replace function app_private.delete_marketplace_files(p_user uuid) returns void
language sql security definer set search_path = ''
as $$
  delete from storage.objects
  where bucket_id in ('marketplace-covers', 'marketplace-files') and split_part(name, '/', 1) = p_user::text;
  update storage.objects set owner = null where owner = p_user
$$;

insert into app_private.personal_data_sections (name, export_fn, delete_fn, position) values
  ('marketplace', 'app_private.export_marketplace(uuid)', 'app_private.delete_marketplace_files(uuid)', 110);

insert into app_private.personal_data_columns (table_name, column_name, section) values
  ('public.seller_accounts', 'user_id', 'marketplace'),
  ('public.purchases', 'buyer_id', 'marketplace'),
  ('public.reviews', 'buyer_id', 'marketplace'),
  ('public.listings', 'seller_id', 'marketplace');

revoke execute on function app_private.export_marketplace(uuid), app_private.delete_marketplace_files(uuid) from public;
