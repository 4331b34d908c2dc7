-- Which subscribers of the change feed may read a changed row, asked in one round trip.
--
-- The realtime server used to ask each subscriber's question as a transaction of its own (take
-- on the subscriber's role and claims, look the row up), one after another: a message matched by
-- the desktop channels of a school's 500 members held the feed for over half a second. It now
-- hands the row's key and every subscriber it must ask about to this function, which for each of
-- them in turn takes on their role, claims and channel topic for the rest of the transaction and
-- looks the row up under row-level security, exactly as the separate transactions did. Every
-- policy and table right therefore decides as it does for a REST read by that subscriber.
--
-- The look-up is a statement prepared once per connection and table, so its plan is made once
-- instead of once per subscriber. PostgreSQL makes a prepared statement's plan anew whenever the
-- role differs from the one it was made for a table with row-level security, and the policies'
-- claims and topic are read when the statement runs, never when it is planned.
--
-- p_table:        the changed table
-- p_key:          its primary key's columns and values as text, {"id": "…"}
-- p_transaction:  the writing transaction's 32-bit id (0 when unknown). The log hands a commit on a
--                 moment before other sessions see it; until they do, the answer is null and the
--                 caller asks again.
-- p_subscribers:  [{"role": …, "claims": {…}, "topic": …}, …]
-- readers:        the positions (from 1) of the subscribers who may read the row
-- problems:       "position: message" for each subscriber whose look-up failed for another reason
--                 than a missing right (a missing right means they may not read it); they count as
--                 not readers.
create or replace function app_private.realtime_readers(
    p_table regclass, p_key jsonb, p_transaction bigint, p_subscribers jsonb,
    out readers integer[], out problems text[])
language plpgsql volatile set search_path = ''
as $$
declare
    condition text;
    key_columns integer;
    probe text;
    statement_name text;
    call text;
    visible boolean;
    subscriber jsonb;
    position integer := 0;
    found boolean;
    saved constant text[] := array[current_setting('role'), current_setting('request.jwt.claims', true),
                                   current_setting('request.method', true), current_setting('request.path', true),
                                   current_setting('request.headers', true), current_setting('realtime.topic', true)];
begin
    if jsonb_typeof(p_key) is distinct from 'object' or jsonb_typeof(p_subscribers) is distinct from 'array' then
        raise exception 'realtime_readers needs a key object and an array of subscribers' using errcode = '22023';
    end if;
    -- Only the table's own primary key, so the look-up finds one row at most.
    select string_agg(format('%I = ($1 ->> %L)::%s', a.attname, a.attname, format_type(a.atttypid, a.atttypmod)),
                      ' and ' order by a.attname),
           count(*)
      into condition, key_columns
      from pg_catalog.pg_index i
      join pg_catalog.pg_attribute a on a.attrelid = i.indrelid and a.attnum = any (i.indkey)
     where i.indrelid = p_table and i.indisprimary and p_key ? a.attname;
    if condition is null or key_columns <> (select count(*) from jsonb_object_keys(p_key))
       or key_columns <> (select i.indnatts from pg_catalog.pg_index i where i.indrelid = p_table and i.indisprimary) then
        raise exception 'realtime_readers needs exactly the primary key of %', p_table using errcode = '22023';
    end if;

    select p_transaction = 0 or pg_catalog.pg_visible_in_snapshot(
               ((case when p_transaction <= (h & 4294967295) then h >> 32 else (h >> 32) - 1 end) << 32
                | p_transaction)::text::xid8,
               pg_catalog.pg_current_snapshot())
      into visible
      from (select pg_catalog.pg_snapshot_xmax(pg_catalog.pg_current_snapshot())::text::bigint as h) s;
    if not visible then
        return;
    end if;

    probe := format('select exists (select 1 from %s where %s)', p_table, condition);
    statement_name := 'realtime_probe_' || md5(probe);
    if not exists (select 1 from pg_catalog.pg_prepared_statements s where s.name = statement_name) then
        execute format('prepare %I(jsonb) as %s', statement_name, probe);
    end if;
    call := format('execute %I(%L)', statement_name, p_key);

    readers := '{}';
    problems := '{}';
    for subscriber in select value from jsonb_array_elements(p_subscribers) loop
        position := position + 1;
        -- Inside the block: a role that cannot be taken on fails this subscriber alone, and the
        -- look-up never runs under the previous subscriber's role.
        begin
            perform pg_catalog.set_config('role', subscriber ->> 'role', true),
                    pg_catalog.set_config('request.jwt.claims', coalesce(subscriber -> 'claims', '{}')::text, true),
                    pg_catalog.set_config('request.method', 'GET', true),
                    pg_catalog.set_config('request.path', '/realtime/v1', true),
                    pg_catalog.set_config('request.headers', '{}', true),
                    pg_catalog.set_config('realtime.topic', coalesce(subscriber ->> 'topic', ''), true);
            execute call into found;
        exception
            when insufficient_privilege then
                found := false;
            when others then
                found := false;
                problems := problems || (position || ': ' || sqlerrm);
        end;
        if found then
            readers := readers || position;
        end if;
    end loop;

    perform pg_catalog.set_config('role', saved[1], true),
            pg_catalog.set_config('request.jwt.claims', coalesce(saved[2], ''), true),
            pg_catalog.set_config('request.method', coalesce(saved[3], ''), true),
            pg_catalog.set_config('request.path', coalesce(saved[4], ''), true),
            pg_catalog.set_config('request.headers', coalesce(saved[5], ''), true),
            pg_catalog.set_config('realtime.topic', coalesce(saved[6], ''), true);
end
$$;

-- Only the server's login role asks: it may take on any API role, which is what the function does.
revoke all on function app_private.realtime_readers(regclass, jsonb, bigint, jsonb) from public;
grant usage on schema app_private to authenticator;
grant execute on function app_private.realtime_readers(regclass, jsonb, bigint, jsonb) to authenticator;
