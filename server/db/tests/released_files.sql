-- Stored objects whose rows go inside the database leave their file keys for the server to remove:
-- a deleted row and a replaced key are listed, an unchanged key is not; taking them answers which
-- files may go (not one a row still uses) and empties the list; none of it is open to API roles.
-- The orphaned-files job's queries: which files on disk no row names, and which rows have lost
-- their file, each row answered once.
begin;
\ir fixtures/people.sql
select plan(12);

select pg_temp.add_people(array['seller@market.example']);
insert into storage.buckets (id, name) values ('test-release', 'test-release');
insert into storage.objects (bucket_id, name, owner, file_key) values
  ('test-release', 'a.pdf', pg_temp.uid('seller'), repeat('a', 32)),
  ('test-release', 'b.pdf', pg_temp.uid('seller'), repeat('b', 32)),
  ('test-release', 'c.pdf', pg_temp.uid('seller'), repeat('c', 32));
delete from app_private.released_stored_files;

delete from storage.objects where name = 'a.pdf';
update storage.objects set file_key = repeat('d', 32) where name = 'b.pdf';
update storage.objects set content_type = 'application/pdf' where name = 'c.pdf';
select is((select string_agg(left(file_key, 1), ',' order by file_key) from app_private.released_stored_files), 'a,b',
  'a deleted object and a replaced key are listed; a change that keeps the key is not');

-- A key some row still uses (here listed by hand) leaves the list without its file going.
insert into app_private.released_stored_files (file_key) values (repeat('c', 32));
set local role service_role;
select results_eq(
  $$ select left(file_key, 1), in_use from app_private.take_released_files(2) order by 1 $$,
  $$ values ('a', false), ('b', false) $$,
  'the oldest keys first, up to the batch size, none in use');
select results_eq(
  $$ select left(file_key, 1), in_use from app_private.take_released_files(10) $$,
  $$ values ('c', true) $$,
  'a key a row still uses is answered as in use');
select is((select count(*) from app_private.take_released_files(10)), 0::bigint, 'the list is empty afterwards');
reset role;

select is(pg_temp.attempt('seller', $$select * from app_private.take_released_files(10)$$)::text ~ '^42501', true,
  'an API role cannot take released keys');
select is(pg_temp.attempt('seller', $$select * from app_private.released_stored_files$$)::text ~ '^42501', true,
  'nor read the list');

-- Files on disk against rows: c is named, e is not. Rows whose file is not on disk are answered
-- once, and only those written before the job's transaction began (these were, by their dates).
update storage.objects set created_at = now() - interval '1 hour', updated_at = now() - interval '1 hour'
  where bucket_id = 'test-release';
insert into storage.objects (bucket_id, name, file_key) values ('test-release', 'new.pdf', repeat('f', 32));
set local role service_role;
select is((select string_agg(left(k, 1), ',') from app_private.unnamed_stored_files(array[repeat('c', 32), repeat('e', 32)]) k),
  'e', 'of the files on disk, the one no row names is answered');
select results_eq(
  $$ select left(file_key, 1), bucket_id from app_private.report_missing_stored_files(array[repeat('c', 32)]) $$,
  $$ values ('d', 'test-release') $$,
  'a row whose file is missing is answered; one written since the listing began is not judged');
select is_empty($$ select * from app_private.report_missing_stored_files(array[repeat('c', 32)]) $$,
  'and answered only once');
reset role;
-- Its file came back, then went again: that is news again.
set local role service_role;
select is((select count(*) from app_private.report_missing_stored_files(array[repeat('c', 32), repeat('d', 32)])), 0::bigint,
  'nothing is answered while the file is there');
select is((select count(*) from app_private.report_missing_stored_files(array[repeat('c', 32)])), 1::bigint,
  'a file that came back and went again is answered again');
reset role;
select is(pg_temp.attempt('seller', $$select app_private.unnamed_stored_files('{}')$$)::text ~ '^42501', true,
  'an API role cannot compare files with rows');

select * from finish();
rollback;
