-- Each server on a shared database keeps a replication slot of its own for the change feed and
-- drops it when it stops. A server that dies (or a host that never comes back) leaves its slot
-- behind, and an unread slot holds back the database's write-ahead log for ever. This job drops a
-- change-feed slot that no server has read for ten minutes in a row; a live server recreates its
-- slot when it finds it gone.

create table app_private.idle_realtime_slots (
    slot_name name primary key,
    idle_since timestamptz not null default now()
);
revoke all on app_private.idle_realtime_slots from public;

create or replace function app_private.reclaim_realtime_slots(p_batch integer)
returns integer
language plpgsql security definer set search_path = ''
as $$
declare
    v_slot name;
    v_dropped integer := 0;
begin
    -- Slots read again are no longer idle; slots gone (dropped by their server) are forgotten.
    delete from app_private.idle_realtime_slots i
    where not exists (select 1 from pg_catalog.pg_replication_slots s
                      where s.slot_name = i.slot_name and not s.active);
    insert into app_private.idle_realtime_slots (slot_name)
    select s.slot_name from pg_catalog.pg_replication_slots s
    where s.slot_name like 'velmora\_realtime%' and s.plugin = 'wal2json'
      and s.database = pg_catalog.current_database() and not s.active
    on conflict (slot_name) do nothing;

    for v_slot in
        select i.slot_name from app_private.idle_realtime_slots i
        where i.idle_since <= pg_catalog.now() - interval '10 minutes'
        order by i.idle_since
        limit p_batch
    loop
        begin
            perform pg_catalog.pg_drop_replication_slot(v_slot);
            v_dropped := v_dropped + 1;
        exception when object_in_use or undefined_object then
            -- its server came back (or dropped it) meanwhile
            null;
        end;
        delete from app_private.idle_realtime_slots where slot_name = v_slot;
    end loop;
    return v_dropped;
end
$$;

revoke execute on function app_private.reclaim_realtime_slots(integer) from public;
grant execute on function app_private.reclaim_realtime_slots(integer) to service_role;

insert into app_private.scheduled_jobs (name, procedure, interval_seconds, batch_size)
values ('reclaim_realtime_slots', 'app_private.reclaim_realtime_slots(integer)', 60, 100);
