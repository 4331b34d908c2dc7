-- State that every server on one database shares, so that several `velmora-server` processes
-- behind one reverse proxy act as one: the auth request limits (a client spreading its guesses
-- over two servers meets the same limit) and the fingerprint of the token signing secret (a
-- server started with a different secret would reject the others' tokens, so it refuses to
-- start). Sessions and refresh tokens already live in auth.sessions and auth.refresh_tokens.
-- Like the rest of the auth schema, only auth_admin touches these rows.

-- One row per counted request; a key's rows older than its window are removed when the key is
-- counted again, and rows of keys nobody uses any more by auth.forget_rate_limit_hits.
create table if not exists auth.rate_limit_hits (
    key text not null,
    at bigint not null,          -- seconds since 1970, the database's clock
    expires_at bigint not null   -- when the hit leaves its window
);
create index if not exists rate_limit_hits_key_at_idx on auth.rate_limit_hits (key, at);
create index if not exists rate_limit_hits_expires_at_idx on auth.rate_limit_hits (expires_at);

-- Counts one request for p_key and answers 0 when at most p_max requests fall in the last
-- p_window seconds, else the seconds until the next request would be allowed (nothing is then
-- counted). Requests for one key are counted one at a time (a transaction-scoped advisory lock),
-- so two servers never both let the last allowed request through. p_now is for tests.
create or replace function auth.take_rate_limit(p_key text, p_max integer, p_window integer,
                                                p_now bigint default null)
returns bigint
language plpgsql
set search_path = pg_catalog
as $$
declare
    v_now bigint := coalesce(p_now, extract(epoch from clock_timestamp())::bigint);
    v_count integer;
    v_oldest bigint;
begin
    if p_max <= 0 then
        return 0;
    end if;
    perform pg_advisory_xact_lock(hashtextextended('velmora auth rate limit ' || p_key, 0));
    delete from auth.rate_limit_hits where key = p_key and at <= v_now - p_window;
    select count(*), min(at) into v_count, v_oldest from auth.rate_limit_hits where key = p_key;
    if v_count >= p_max then
        return greatest(1, v_oldest + p_window - v_now);
    end if;
    insert into auth.rate_limit_hits (key, at, expires_at) values (p_key, v_now, v_now + p_window);
    return 0;
end
$$;

create or replace function auth.forget_rate_limit_hits(p_now bigint default null)
returns integer
language sql
set search_path = pg_catalog
as $$
    with gone as (
        delete from auth.rate_limit_hits
        where expires_at <= coalesce(p_now, extract(epoch from clock_timestamp())::bigint)
        returning 1
    )
    select count(*)::integer from gone
$$;

-- The SHA-256 of a value derived from the signing secret (never the secret itself: authenticator
-- secrets are sealed with a key derived from it, and a copy of the database must not open them).
create table if not exists auth.signing_secret_fingerprint (
    only_row boolean primary key default true check (only_row),
    fingerprint text not null,
    recorded_at timestamptz not null default now()
);

revoke all on auth.rate_limit_hits, auth.signing_secret_fingerprint from public;
revoke all on auth.rate_limit_hits, auth.signing_secret_fingerprint from anon, authenticated, service_role;
grant select, insert, delete on auth.rate_limit_hits to auth_admin;
grant select, insert on auth.signing_secret_fingerprint to auth_admin;
revoke execute on function auth.take_rate_limit(text, integer, integer, bigint) from public;
revoke execute on function auth.forget_rate_limit_hits(bigint) from public;
grant execute on function auth.take_rate_limit(text, integer, integer, bigint) to auth_admin;
grant execute on function auth.forget_rate_limit_hits(bigint) to auth_admin;
