-- Scheduled posts are announced at their time without writing the row again. The job used to
-- delete and re-insert each post with foreign-key triggers suspended (session_replication_role,
-- which only a superuser may set, so it failed on a database the server does not own as one,
-- and which skipped every trigger of the post and its photos and tags). Now it writes a
-- transactional logical-decoding message carrying the row in the shape of the change feed's
-- inserts; the server's change feed delivers it as the post's insert, checked for each
-- subscriber like any other, so families who may now read the post get it and its
-- notification. The post itself is not touched.

-- Writes the row of `p_table` whose key column `id` is p_id into the change feed as an insert.
-- Values follow the feed's own shape: booleans and numbers as JSON, everything else as its text
-- in UTC.
create or replace function app_private.emit_realtime_insert(p_table regclass, p_id uuid) returns void
language plpgsql security definer set search_path = '' set "TimeZone" = 'UTC'
as $$
declare
    rec jsonb;
    nsp text;
    rel text;
begin
    select n.nspname, c.relname into nsp, rel
    from pg_catalog.pg_class c join pg_catalog.pg_namespace n on n.oid = c.relnamespace
    where c.oid = p_table;
    execute format('select to_jsonb(t) from %s t where t.id = $1', p_table) into rec using p_id;
    if rec is null then
        return;
    end if;
    perform pg_catalog.pg_logical_emit_message(true, 'velmora.realtime.insert', jsonb_build_object(
        'action', 'I', 'schema', nsp, 'table', rel,
        'columns', (
            select jsonb_agg(jsonb_build_object(
                       'name', a.attname,
                       'type', pg_catalog.format_type(a.atttypid, a.atttypmod),
                       'value', case
                           when rec -> a.attname is null or rec -> a.attname = 'null'::jsonb then 'null'::jsonb
                           when jsonb_typeof(rec -> a.attname) in ('boolean', 'number') then rec -> a.attname
                           when a.atttypid = 'timestamptz'::regtype
                               then to_jsonb(((rec ->> a.attname)::timestamptz)::text)
                           when a.atttypid = 'timestamp'::regtype
                               then to_jsonb(((rec ->> a.attname)::timestamp)::text)
                           when jsonb_typeof(rec -> a.attname) = 'string' then rec -> a.attname
                           else to_jsonb((rec -> a.attname)::text) end)
                   order by a.attnum)
            from pg_catalog.pg_attribute a
            where a.attrelid = p_table and a.attnum > 0 and not a.attisdropped),
        'pk', jsonb_build_array(jsonb_build_object('name', 'id', 'type', 'uuid')))::text);
end
$$;

create or replace function app_private.publish_scheduled_posts(p_batch integer) returns integer
language plpgsql security definer set search_path = ''
as $$
declare
    due record;
    done integer := 0;
begin
    for due in
        select d.post_id from app_private.post_announcements_due d
        where d.due_at <= now()
        order by d.due_at
        limit p_batch
        for update skip locked
    loop
        delete from app_private.post_announcements_due d where d.post_id = due.post_id;
        if exists (select 1 from public.posts p where p.id = due.post_id and p.deleted_at is null) then
            perform app_private.emit_realtime_insert('public.posts', due.post_id);
        end if;
        done := done + 1;
    end loop;
    return done;
end
$$;

revoke all on function app_private.emit_realtime_insert(regclass, uuid) from public;
