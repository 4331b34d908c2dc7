-- The server's `remove_orphaned_files` job compares the stored files on disk with the object rows.
-- A file no row names is left over (a server stopped after renaming an upload into place and
-- before its row committed) and goes once it is older than a grace period. A row whose file is
-- missing is reported in the server's log once, and never deleted: a person may still need to
-- know what was lost, and a restore may bring the file back.

-- Rows already reported, so that each is reported once, whichever server runs the job. An entry
-- is forgotten when its file is back, or when its row is gone or holds other bytes.
create table app_private.reported_missing_files (
    object_id uuid not null,
    file_key text not null,
    reported_at timestamptz not null default now(),
    primary key (object_id, file_key)
);
revoke all on app_private.reported_missing_files from public;

-- Of the given keys (files old enough to judge), those no object row names. It waits while a
-- backup holds stored objects still, as every removal does, so that a backup copies no file
-- that goes while it copies.
create or replace function app_private.unnamed_stored_files(p_keys text[]) returns setof text
language plpgsql security definer set search_path = ''
as $$
begin
    lock table storage.objects in row exclusive mode;
    return query
    select k.key from unnest(p_keys) k(key)
    where not exists (select 1 from storage.objects o where o.file_key = k.key);
end
$$;

-- The rows whose file is not among `p_present` (every key on disk, listed after this transaction
-- began) and that were not reported before; answers them and remembers them. Only rows last
-- written before this transaction began are judged: their files were in place before the
-- listing, since an upload renames its file into place before its transaction starts.
create or replace function app_private.report_missing_stored_files(p_present text[])
returns table (object_id uuid, bucket_id text, file_key text)
language plpgsql security definer set search_path = ''
as $$
begin
    delete from app_private.reported_missing_files r
    where r.file_key = any (p_present)
       or not exists (select 1 from storage.objects o where o.id = r.object_id and o.file_key = r.file_key);
    return query
    with missing as (
        select o.id, o.bucket_id, o.file_key
        from storage.objects o
        left join unnest(p_present) present(key) on present.key = o.file_key
        where present.key is null and greatest(o.created_at, o.updated_at) < now()),
    reported as (
        insert into app_private.reported_missing_files as r (object_id, file_key)
        select m.id, m.file_key from missing m
        on conflict do nothing
        returning r.object_id, r.file_key)
    select m.id, m.bucket_id, m.file_key from missing m
    join reported r on r.object_id = m.id and r.file_key = m.file_key
    order by m.bucket_id, m.id;
end
$$;

revoke execute on function app_private.unnamed_stored_files(text[]),
    app_private.report_missing_stored_files(text[]) from public;
grant execute on function app_private.unnamed_stored_files(text[]),
    app_private.report_missing_stored_files(text[]) to service_role;
