-- Every bucket says who its stored objects belong to, so that none outlives its owner: photos of
-- children must go when their classroom goes. A bucket's objects follow either a row (a class)
-- whose id is one segment of the object's name, and go when that row goes, with its workspace or
-- alone; or a person, and go with that person's account through a personal-data deletion step.
--
-- Objects follow a row rather than the workspace id in their path because that id is the
-- workspace at upload time: a classroom moved into a school keeps its paths, and its old
-- workspace is deleted at the end of the move. Its classes move with it and are never deleted,
-- so nothing that moved is lost, no file is renamed, and the read rules (which go through the
-- post that shows a photo) need no change.
create table app_private.bucket_owners (
    bucket_id text primary key references storage.buckets (id),
    follows text not null check (follows in ('row', 'account')),
    -- 'row': the table whose row owns an object, and which '/'-separated segment of the
    -- object's name holds that row's id. The table carries the trigger
    -- app_private.delete_owned_stored_objects() after delete.
    owner_table regclass,
    name_segment integer check (name_segment between 1 and 16),
    -- 'account': the personal-data section whose deletion step removes the person's objects.
    personal_data_section text references app_private.personal_data_sections (name),
    why text not null,
    check ((follows = 'row') = (owner_table is not null and name_segment is not null)),
    check ((follows = 'account') = (personal_data_section is not null))
);
revoke all on app_private.bucket_owners from public;

-- Removes the stored objects the deleted row owned, in every bucket that follows this table. The
-- rows' trigger lists their files in app_private.released_stored_files, and the server removes
-- the files after the commit. The segment and bucket are written into the statement so that the
-- bucket's expression index serves it.
create or replace function app_private.delete_owned_stored_objects() returns trigger
language plpgsql security definer set search_path = ''
as $$
declare
    owned record;
begin
    for owned in
        select b.bucket_id, b.name_segment from app_private.bucket_owners b
        where b.follows = 'row' and b.owner_table = tg_relid
        order by b.bucket_id
    loop
        execute format('delete from storage.objects o where o.bucket_id = %L and split_part(o.name, ''/'', %s) = $1',
                       owned.bucket_id, owned.name_segment)
            using old.id::text;
    end loop;
    return null;
end
$$;
revoke execute on function app_private.delete_owned_stored_objects() from public;

-- Class-update photos are named {workspace at upload}/{class}/{uuid}.jpg: they belong to the
-- class, which goes only with its workspace.
insert into app_private.bucket_owners (bucket_id, follows, owner_table, name_segment, why) values
  ('post-media', 'row', 'public.classes', 2,
   'Photos of a class update belong to the class, which moves with its classroom and goes with its workspace.');
create index objects_post_media_class_idx on storage.objects (split_part(name, '/', 2)) where bucket_id = 'post-media';
create trigger classes_delete_stored_objects after delete on public.classes
    for each row execute function app_private.delete_owned_stored_objects();

-- Photos of classrooms deleted before now have no class left: they go, and the server's
-- remove_released_files job takes their files off the disk.
delete from storage.objects o
where o.bucket_id = 'post-media'
  and not exists (select 1 from public.classes c where c.id::text = split_part(o.name, '/', 2));

-- Marketplace covers and files sit in their seller's folder and go with the seller's account.
insert into app_private.bucket_owners (bucket_id, follows, personal_data_section, why) values
  ('marketplace-covers', 'account', 'marketplace', 'A seller''s covers belong to the seller, not to a workspace.'),
  ('marketplace-files', 'account', 'marketplace', 'A seller''s files belong to the seller, not to a workspace.');
