-- Stored files whose object row is gone. The storage API removes a file itself right after the
-- row that made it visible goes, but rows also go inside the database (account deletion removes a
-- seller's covers and files, a replaced object drops its old key), where no file can be touched
-- before the transaction commits. Every such row leaves its file's key here, in the same
-- transaction, and the server removes the files afterwards: the `delete-account` function at once
-- after its commit, and the `remove_released_files` job for anything left over (a crash between
-- the commit and the removal, or keys the storage API already removed itself).
create table app_private.released_stored_files (
    file_key text primary key check (file_key ~ '^[0-9a-f]{32}$'),
    released_at timestamptz not null default clock_timestamp()
);
create index released_stored_files_released_at_idx on app_private.released_stored_files (released_at);
revoke all on app_private.released_stored_files from public;

-- Whether a key is still in use is asked for each released key.
create index if not exists objects_file_key_idx on storage.objects (file_key);

create or replace function app_private.release_stored_file() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    insert into app_private.released_stored_files (file_key) values (old.file_key) on conflict do nothing;
    return null;
end
$$;

create trigger objects_release_file_on_delete after delete on storage.objects
    for each row execute function app_private.release_stored_file();
create trigger objects_release_file_on_replace after update of file_key on storage.objects
    for each row when (old.file_key is distinct from new.file_key) execute function app_private.release_stored_file();

-- Takes up to `p_batch` released keys off the list (oldest first; keys another server is taking
-- are skipped). `in_use` is true for a key some object row still uses: it leaves the list, but
-- its file stays. It waits while a backup holds stored objects still, as removals through the
-- storage API do, so that a backup's rows and files stay of one moment.
create or replace function app_private.take_released_files(p_batch integer)
returns table (file_key text, in_use boolean)
language plpgsql security definer set search_path = ''
as $$
begin
    lock table storage.objects in row exclusive mode;
    return query
    with taken as (
        delete from app_private.released_stored_files r
        where r.file_key in (select q.file_key from app_private.released_stored_files q
                             order by q.released_at limit greatest(p_batch, 0) for update skip locked)
        returning r.file_key)
    select t.file_key, exists (select 1 from storage.objects o where o.file_key = t.file_key) from taken t;
end
$$;

revoke execute on function app_private.release_stored_file(), app_private.take_released_files(integer) from public;
grant execute on function app_private.take_released_files(integer) to service_role;
