-- Stored objects go with what owns them: a workspace's deletion takes its class-update photos and
-- lists their files for removal, a classroom moved into a school keeps every photo (its old
-- workspace is deleted at the end of the move), and other buckets and classes are untouched.
begin;
\ir fixtures/people.sql
\ir fixtures/roster.sql
select plan(4);

select pg_temp.add_people(array['birch@birch.example']);
select pg_temp.act_as('outsider');
insert into made values ('pine_class', public.create_class(pg_temp.made('pine'), 'Pine 1', '2026-2027'));
select pg_temp.act_as('birch');
insert into made values ('birch', public.create_workspace('Birch Room', 'UTC'));
insert into made values ('birch_class', public.create_class(pg_temp.made('birch'), 'Birch 1', '2026-2027'));
select pg_temp.as_system();

-- Photos as the upload rule names them ({workspace}/{class}/{uuid}.jpg), and a marketplace file
-- whose folder happens to carry the same id, which belongs to its seller and must stay.
create function pg_temp.photo(class_what text, org_what text, key_digit text) returns void
language sql as $$
  insert into storage.objects (bucket_id, name, file_key)
  values ('post-media', format('%s/%s/%s.jpg', pg_temp.made(org_what), pg_temp.made(class_what), gen_random_uuid()),
          repeat(key_digit, 32))
$$;
select pg_temp.photo('pine_class', 'pine', '1'), pg_temp.photo('pine_class', 'pine', '2'),
       pg_temp.photo('birch_class', 'birch', '3'), pg_temp.photo('birch_class', 'birch', '4'),
       pg_temp.photo('room12', 'oak', '5'), pg_temp.photo('north1', 'elm', '6');
insert into storage.objects (bucket_id, name, file_key)
values ('marketplace-files', format('%s/%s/guide.pdf', pg_temp.made('birch'), pg_temp.made('birch_class')), repeat('7', 32));
delete from app_private.released_stored_files;

create function pg_temp.stored() returns text
language sql as $$
  select string_agg(left(file_key, 1), ',' order by file_key) from storage.objects where file_key ~ '^([1-7])\1{31}$'
$$;
create function pg_temp.released() returns text
language sql as $$ select coalesce(string_agg(left(file_key, 1), ',' order by file_key), '') from app_private.released_stored_files $$;

insert into public.memberships (org_id, user_id, role) values (pg_temp.made('oak'), pg_temp.uid('outsider'), 'case_manager');
select pg_temp.act_as('outsider');
select public.move_personal_workspace(pg_temp.made('pine'), pg_temp.made('oak'));
select pg_temp.as_system();
select is(pg_temp.stored() || ' / ' || pg_temp.released(), '1,2,3,4,5,6,7 / ',
  'a classroom moved into a school keeps every photo, though its old workspace is gone');

delete from public.organizations where id = pg_temp.made('birch');
select is(pg_temp.stored() || ' / ' || pg_temp.released(), '1,2,5,6,7 / 3,4',
  'a deleted workspace''s photos go and their files are listed for removal; other buckets and workspaces keep theirs');

-- The moved classroom's photos now go with the school it joined.
delete from public.organizations where id = pg_temp.made('oak');
select is(pg_temp.stored() || ' / ' || pg_temp.released(), '6,7 / 1,2,3,4,5',
  'a school''s deletion takes the photos of a classroom that moved into it');

select is(pg_temp.attempt('cm', $$select * from app_private.bucket_owners$$)::text ~ '^42501', true,
  'no API role reads the bucket declarations');

select * from finish();
rollback;
