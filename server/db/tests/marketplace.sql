-- The marketplace tables: who reads and writes what, the status flow, files, counters, claims and
-- the stored objects of both buckets.
begin;
\ir fixtures/people.sql
\ir fixtures/roster.sql
\ir fixtures/marketplace.sql
select plan(97);

-- Reading listings: signed-in users see published ones, the seller all their own, buyers theirs.
select is(pg_temp.outcome(who, setup,
            'create temporary table seen_now as select title from public.listings',
            $$select coalesce(string_agg(title, ',' order by title), '') from seen_now$$),
          expected, 'listings: ' || who || ' ' || why)
from (values
  ('cm', null, 'Fraction goal pack,Social story starter,Visual schedule cards', 'the seller sees every own listing'),
  ('teacher', null, 'Fraction goal pack,Visual schedule cards', 'staff see the published ones'),
  ('parent', null, 'Fraction goal pack,Visual schedule cards', 'a family member too'),
  ('teacher', $$update public.listings set status = 'draft' where title = 'Fraction goal pack'$$,
   'Fraction goal pack,Visual schedule cards', 'a buyer still sees a listing taken off the marketplace'),
  ('outsider', $$update public.listings set status = 'draft' where title = 'Fraction goal pack'$$,
   'Visual schedule cards', 'others do not'),
  ('teacher', $$update public.listings set status = 'removed' where title = 'Fraction goal pack'$$,
   'Visual schedule cards', 'a buyer no longer sees a removed listing')
) t(who, setup, expected, why);

select is(pg_temp.seen('outsider', 'select display_name from public.seller_accounts'), 'Mr. P,Ms. C',
          'seller_accounts: every signed-in user reads them');
select alike(pg_temp.outcome('anon', null, 'select count(*) from public.listings', 'select 1'), '42501%',
            'listings: signed out, no rights at all');
select alike(pg_temp.outcome('anon', null, 'select count(*) from public.seller_accounts', 'select 1'), '42501%',
            'seller_accounts: signed out, no rights at all');

-- File rows and reviews follow their listing; purchases are read by their buyer and the seller.
select is(pg_temp.seen(who, 'select filename from public.listing_files'), expected, 'listing_files: ' || who)
from (values ('cm', 'Cards.pdf,Goals.pdf,Sample.pdf,Sample.png'), ('outsider', 'Cards.pdf,Goals.pdf,Sample.pdf,Sample.png'))
t(who, expected);
select is(pg_temp.seen(who, 'select amount_cents from public.purchases'), expected, 'purchases: ' || who || ' ' || why)
from (values ('cm', '0,450', 'the seller reads the purchases of their listings'),
             ('teacher', '450', 'a buyer reads their own'),
             ('parent', '0', 'a claimer reads their claim'),
             ('outsider', '', 'others read none')) t(who, expected, why);
select alike(pg_temp.outcome('teacher', null, 'select checkout_session from app_private.purchase_checkouts', 'select 1'), '42501%',
            'purchases: the provider''s sessions are not readable');

-- Seller accounts: only active staff create one; owners write only name and bio.
select is(pg_temp.attempt(who, format($$insert into public.seller_accounts (user_id, display_name) values (%L, 'Seller')$$,
                                      pg_temp.uid(who))),
          expected, 'seller_accounts: ' || who || ' ' || why)
from (values ('teacher', 'ok 1', 'staff may sell'),
             ('parent', '42501 new row violates row-level security policy for table "seller_accounts"', 'a family member may not')) t(who, expected, why);
select is(pg_temp.attempt('cm', $$update public.seller_accounts set display_name = 'Ms. Cee', bio = 'I teach.'$$), 'ok 1',
          'seller_accounts: the owner renames their account');
select is(pg_temp.attempt('teacher', $$update public.seller_accounts set display_name = 'Hijacked'$$), 'ok 0',
          'seller_accounts: nobody renames another''s');
select alike(pg_temp.attempt('provider', $$update public.seller_accounts set can_charge = true$$), '42501%',
            'seller_accounts: owners never turn on charges themselves');
select alike(pg_temp.attempt('provider', format($$insert into public.seller_payouts (user_id, provider_account_id, charges_enabled)
                                                 values (%L, 'acct_mine', true)$$, pg_temp.uid('provider'))), '42501%',
            'seller_payouts: owners never write their payout account');
select is(pg_temp.seen('teacher', $$select count(*) from public.seller_payouts$$), '0',
          'seller_payouts: another user reads no provider account');
select is(pg_temp.seen('cm', $$select provider_account_id from public.seller_payouts$$), 'acct_cm',
          'seller_payouts: the seller reads their own');
select alike(pg_temp.attempt('cm', $$update public.seller_accounts set display_name = ' x'$$), '23514%',
            'seller_accounts: names are trimmed and at least 2 characters');

-- Listing checks.
select alike(pg_temp.attempt('cm', format($$insert into public.listings (seller_id, title, description, %s) values (%L, %s)$$,
                                         cols, pg_temp.uid('cm'), vals)), expected, 'listings: ' || why)
from (values
  ('price_cents', $$'Good title', 'A description that is long enough to pass the check here.', 50$$, '23514%', 'a price under $1 is refused'),
  ('price_cents', $$'Good title', 'A description that is long enough to pass the check here.', 10001$$, '23514%', 'a price over $100 is refused'),
  ('kind', $$'Good title', 'A description that is long enough to pass the check here.', 'poster'$$, '23514%', 'an unknown kind is refused'),
  ('grade_bands', $$'Good title', 'A description that is long enough to pass the check here.', '{K-2}'$$, '23514%', 'grade bands come from the list'),
  ('goal_areas', $$'Good title', 'A description that is long enough to pass the check here.', '{Science}'$$, '23514%', 'goal areas come from the list'),
  ('kind', $$'Tiny', 'Too short.', 'resource'$$, '23514%', 'a description under 40 characters is refused'),
  ('kind', $$'   x   ', 'A description that is long enough to pass the check here.', 'resource'$$, '23514%', 'a title under 4 trimmed characters is refused'),
  ('status', $$'Good title', 'A description that is long enough to pass the check here.', 'published'$$, 'ok 1', 'a listing asked as published is stored (as a draft, below)')
) t(cols, vals, expected, why);
select is(pg_temp.outcome('cm', null,
            format($$insert into public.listings (seller_id, title, description, status) values (%L, 'Sneaky listing', 'A description that is long enough to pass the check here.', 'published')$$, pg_temp.uid('cm')),
            $$select status || ':' || (published_at is null) from public.listings where title = 'Sneaky listing'$$),
          'draft:true', 'listings: every new listing starts as a draft');
select alike(pg_temp.attempt('provider', format($$insert into public.listings (seller_id, title, description, price_cents) values (%L, 'Paid thing', 'A description that is long enough to pass the check here.', 500)$$, pg_temp.uid('provider'))),
            '42501%Set up payouts%', 'listings: no paid price without payouts');
select alike(pg_temp.attempt('cm', format($$insert into public.listings (seller_id, title, description) values (%L, 'Not mine', 'A description that is long enough to pass the check here.')$$, pg_temp.uid('provider'))),
            '42501%', 'listings: nobody lists under another seller');
select alike(pg_temp.attempt('cm', $$update public.listings set sales_count = 99$$), '42501%', 'listings: owners never write counters');
select alike(pg_temp.attempt('cm', $$update public.listings set review_note = 'ok'$$), '42501%', 'listings: nor the review note');
select is(pg_temp.attempt('teacher', $$update public.listings set title = 'Hijacked title'$$), 'ok 0',
          'listings: others change nothing');

-- The status flow: (status before, who, status asked) → status after, or the refusal.
select is(pg_temp.outcome(who, format($$update public.listings set status = %L where id = pg_temp.made('paid')$$, before),
            format($$update public.listings set status = %L where id = pg_temp.made('paid')$$, asked),
            $$select status || ':' || (published_at is not null) from public.listings where id = pg_temp.made('paid')$$),
          expected, format('status flow: %s asks %s of a %s listing → %s', who, asked, before, expected))
from (values
  ('draft', 'cm', 'published', 'pending_review:true'),
  ('draft', 'cm', 'pending_review', 'pending_review:true'),
  ('published', 'cm', 'draft', 'draft:true'),
  ('pending_review', 'cm', 'draft', 'draft:true'),
  ('published', 'cm', 'published', 'published:true'),
  ('pending_review', 'cm', 'published', 'pending_review:true'),
  ('draft', 'cm', 'removed', '42501 Only Velmora''s moderators can do that'),
  ('removed', 'cm', 'draft', '42501 This listing was removed by Velmora and can''t be changed'),
  ('removed', 'cm', 'published', '42501 This listing was removed by Velmora and can''t be changed'),
  ('draft', 'teacher', 'published', 'draft:true')
) t(before, who, asked, expected);
select is(pg_temp.outcome('cm', null,
            $$update public.listings set status = 'published' where id = pg_temp.made('draft')$$, 'select 1'),
          'P0001 Add at least one file before sending it for review', 'status flow: no review without a main file');
select is(pg_temp.outcome('cm', format($$select pg_temp.put_object('marketplace-files', %L, 'image/png', 5);
                                          insert into public.listing_files (listing_id, storage_path, filename, is_preview) values (pg_temp.made('draft'), %L, 'p.png', true)$$,
                                       pg_temp.uid('cm') || '/' || pg_temp.made('draft') || '/9-p.png', pg_temp.uid('cm') || '/' || pg_temp.made('draft') || '/9-p.png'),
            $$update public.listings set status = 'published' where id = pg_temp.made('draft')$$, 'select 1'),
          'P0001 Add at least one file before sending it for review', 'status flow: a preview alone is not enough');

-- Back to review: title, description, cover or files of a live listing; other columns keep it live.
select is(pg_temp.outcome('cm', null, change, $$select status from public.listings where id = pg_temp.made('paid')$$),
          expected, 'live listing: ' || why)
from (values
  ($$update public.listings set title = 'Fraction goal pack 2' where id = pg_temp.made('paid')$$, 'pending_review', 'a new title goes back to review'),
  ($$update public.listings set description = description || ' Now with answer keys.' where id = pg_temp.made('paid')$$, 'pending_review', 'a new description too'),
  (format($$update public.listings set cover_path = %L where id = pg_temp.made('paid')$$, pg_temp.uid('cm') || '/' || pg_temp.made('paid') || '/cover-1.png'), 'pending_review', 'a new cover too'),
  ($$delete from public.listing_files where filename = 'Sample.pdf'$$, 'pending_review', 'losing a file too'),
  ($$update public.listings set price_cents = 500, kind = 'goal_pack', grade_bands = '{3–5}', goal_areas = '{Math}' where id = pg_temp.made('paid')$$, 'published', 'price, kind, grades and goal areas keep it live')
) t(change, expected, why);
select is(pg_temp.outcome('cm', format($$select pg_temp.put_object('marketplace-files', %L, 'application/pdf', 7)$$, pg_temp.uid('cm') || '/' || pg_temp.made('paid') || '/3-more.pdf'),
            format($$insert into public.listing_files (listing_id, storage_path, filename) values (pg_temp.made('paid'), %L, 'More.pdf')$$, pg_temp.uid('cm') || '/' || pg_temp.made('paid') || '/3-more.pdf'),
            $$select status from public.listings where id = pg_temp.made('paid')$$),
          'pending_review', 'live listing: gaining a file goes back to review');
select alike(pg_temp.attempt('cm', format($$update public.listings set cover_path = %L where id = pg_temp.made('paid')$$,
                                         pg_temp.uid('provider') || '/x/cover.png')), '22023%', 'listings: a cover only from the listing''s own folder');
select is(pg_temp.outcome('cm', 'update public.seller_payouts set charges_enabled = false',
            $$update public.listings set price_cents = 600 where id = pg_temp.made('paid')$$, 'select 1'),
          '42501 Set up payouts before charging for a listing', 'listings: a paid price changes only while payouts work');
select is(pg_temp.outcome('cm', $$select app_private.market_set_payments_mode('off')$$,
            $$update public.listings set price_cents = 600 where id = pg_temp.made('paid')$$, 'select 1'),
          '42501 Paid resources aren’t set up on this server.', 'listings: no paid price on a server without payments');

-- File rows: only for an object stored under the listing's own folder, size and type from it.
select is(pg_temp.attempt('cm', format($$insert into public.listing_files (listing_id, storage_path, filename) values (pg_temp.made('draft'), %L, 'x.pdf')$$, path)),
          expected, 'listing_files: ' || why)
from (values
  ((select p.path from paths p where what = 'paid_main'), '22023 Files must be stored under the listing''s own folder', 'another listing''s object is refused'),
  (pg_temp.uid('cm') || '/' || pg_temp.made('draft') || '/missing.pdf', '22023 Upload the file before adding it to the listing', 'a path with no stored object is refused'),
  ((select p.path from paths p where what = 'draft_stray'), 'ok 1', 'the owner''s own stored object is accepted')
) t(path, expected, why);
select alike(pg_temp.attempt('teacher', format($$insert into public.listing_files (listing_id, storage_path, filename) values (pg_temp.made('draft'), %L, 'x.pdf')$$, (select path from paths where what = 'draft_stray'))),
            '42501%', 'listing_files: nobody adds files to another''s listing');
select is(pg_temp.outcome('cm', null,
            format($$insert into public.listing_files (listing_id, storage_path, filename, size_bytes, mime_type) values (pg_temp.made('draft'), %L, 'x.pdf', 1, 'text/html')$$, (select path from paths where what = 'draft_stray')),
            $$select size_bytes || ' ' || mime_type from public.listing_files where filename = 'x.pdf'$$),
          '1234 application/pdf', 'listing_files: size and type are the stored object''s');
select alike(pg_temp.attempt('cm', format($$insert into public.listing_files (listing_id, storage_path, filename) values (pg_temp.made('draft'), %L, E'bad\nname.pdf')$$, (select path from paths where what = 'draft_stray'))),
            '23514%', 'listing_files: names without control characters');

-- Deleting: refused while paid purchases or an open checkout exist.
select is(pg_temp.attempt('cm', format('delete from public.listings where id = pg_temp.made(%L)', what)), expected, 'delete: ' || why)
from (values ('paid', 'P0001 A listing with sales can''t be deleted. Take it off the marketplace instead.', 'a listing with a sale stays'),
             ('free', 'P0001 A listing with sales can''t be deleted. Take it off the marketplace instead.', 'a claimed free listing too'),
             ('draft', 'ok 1', 'a listing without sales goes')) t(what, expected, why);

-- Counters: paid purchases, and ratings.
select is((select sales_count from public.listings where id = pg_temp.made(what)), n, 'sales_count of ' || what)
from (values ('free', 1), ('paid', 1), ('draft', 0)) t(what, n);
insert into public.reviews (listing_id, buyer_id, rating) values
  (pg_temp.made('paid'), pg_temp.uid('teacher'), 5), (pg_temp.made('paid'), pg_temp.uid('parent'), 4);
select is((select rating_avg || ':' || rating_count from public.listings where id = pg_temp.made('paid')), '4.50:2',
          'ratings: average and count follow the reviews');
delete from public.reviews where buyer_id = pg_temp.uid('teacher');
select is((select rating_avg || ':' || rating_count from public.listings where id = pg_temp.made('paid')), '4.00:1',
          'ratings: and follow a deletion');
select is(pg_temp.seen(who, 'select rating from public.reviews'), expected, 'reviews: ' || who)
from (values ('outsider', '4'), ('cm', '4')) t(who, expected);

-- Claims.
select is(pg_temp.attempt(who, format('select public.claim_free_listing(pg_temp.made(%L))', what)), expected, 'claim: ' || why)
from (values
  ('teacher', 'free', 'ok 1', 'a free published listing is claimed'),
  ('parent', 'free', 'ok 1', 'a repeated claim succeeds'),
  ('teacher', 'paid', 'P0001 This resource isn’t free.', 'a paid listing is not claimed'),
  ('cm', 'free', 'P0001 This is your own listing.', 'nor one''s own'),
  ('teacher', 'draft', 'P0002 This resource isn’t available.', 'nor an unpublished one')
) t(who, what, expected, why);
select is(pg_temp.outcome('parent', null, 'select public.claim_free_listing(pg_temp.made(''free''))',
            $$select count(*) || ' ' || max(l.sales_count) from public.purchases p join public.listings l on l.id = p.listing_id
              where p.buyer_id = pg_temp.uid('parent')$$),
          '1 1', 'claim: a repeated claim leaves one row and one sale');
select alike(pg_temp.attempt('teacher', $$insert into public.purchases (buyer_id, listing_id, status, amount_cents) values (auth.uid(), pg_temp.made('paid'), 'paid', 0)$$),
            '42501%', 'purchases: no direct writes');

-- Stored objects: reading (and so signing) files, and writing into folders.
select is(pg_temp.seen(who, $$select split_part(name, '/', 3) from storage.objects where bucket_id = 'marketplace-files'$$),
          expected, 'marketplace-files: ' || who || ' ' || why)
from (values
  ('cm', '1-cards.pdf,1-goals.pdf,1-notes.pdf,2-sample.pdf,2-sample.png', 'the owner reads all their objects'),
  ('teacher', '1-goals.pdf,2-sample.pdf,2-sample.png', 'a buyer reads the paid files and every preview, not an unclaimed free file'),
  ('parent', '1-cards.pdf,2-sample.pdf,2-sample.png', 'a claimer reads the claimed files and the previews'),
  ('outsider', '2-sample.pdf,2-sample.png', 'anyone else only the previews')
) t(who, expected, why);
select is(pg_temp.outcome('teacher', $$update public.listings set status = 'removed' where id = pg_temp.made('paid')$$,
            $$create temporary table files_seen as select name from storage.objects where bucket_id = 'marketplace-files' and name like '%goals%'$$,
            'select count(*)::text from files_seen'),
          '0', 'marketplace-files: a removed listing''s files reach no buyer');
select is(pg_temp.seen('outsider', $$select count(*) from storage.objects where bucket_id = 'marketplace-covers'$$), '1',
          'marketplace-covers: readable by everyone');
select is(pg_temp.attempt(who, format($$insert into storage.objects (bucket_id, name, file_key) values (%L, %L, md5('x'))$$, bucket, name)),
          expected, 'objects: ' || why)
from (values
  ('cm', 'marketplace-files', pg_temp.uid('cm') || '/' || pg_temp.made('draft') || '/5-new.pdf', 'ok 1', 'the owner uploads into their listing''s folder'),
  ('cm', 'marketplace-covers', pg_temp.uid('cm') || '/' || pg_temp.made('draft') || '/cover-5.png', 'ok 1', 'and its cover'),
  ('cm', 'marketplace-files', pg_temp.uid('cm') || '/' || gen_random_uuid() || '/5-new.pdf', '42501 new row violates row-level security policy for table "objects"', 'not into a folder of no listing of theirs'),
  ('teacher', 'marketplace-files', pg_temp.uid('cm') || '/' || pg_temp.made('draft') || '/5-new.pdf', '42501 new row violates row-level security policy for table "objects"', 'nobody into another seller''s folder'),
  ('teacher', 'marketplace-files', pg_temp.uid('teacher') || '/' || pg_temp.made('draft') || '/5-new.pdf', '42501 new row violates row-level security policy for table "objects"', 'nor under their own id with another''s listing')
) t(who, bucket, name, expected, why);
select is(pg_temp.attempt('teacher', $$delete from storage.objects where bucket_id = 'marketplace-files'$$), 'ok 0',
          'objects: nobody removes another seller''s files');

-- Search: the column's configuration is the callers' default, so word forms match.
select is(pg_temp.seen('teacher', $$select title from public.listings where search @@ websearch_to_tsquery('schedules')$$),
          'Visual schedule cards', 'search: "schedules" finds "Visual schedule cards"');
select is(pg_temp.seen('teacher', $$select title from public.listings where search @@ websearch_to_tsquery('math')$$),
          '', 'search: a goal area of no listing finds nothing');

select * from finish();
rollback;
