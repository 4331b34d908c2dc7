-- The hourly limit of name-blocked attempts. A refused write rolls back everything it did, so
-- the refusal cannot count itself: the server, seeing the refusal (marked by its constraint
-- name, which callers never see), records the attempt afterwards in a transaction of its own.
-- After 20 recorded attempts in an hour, every post, reply and review text of that person is
-- refused until the oldest of them is an hour old, whether it names a student or not, so the
-- refusals stop answering which names are blocked. The same request sent again counts once.
create table app_private.name_block_attempts (
    user_id uuid not null references auth.users (id) on delete cascade,
    -- A digest of the refused request, to know a repeat; never the text itself.
    request_digest bytea not null,
    at timestamptz not null default now(),
    primary key (user_id, request_digest)
);
create index name_block_attempts_recent_idx on app_private.name_block_attempts (user_id, at);
revoke all on app_private.name_block_attempts from public;

create or replace function app_private.record_name_block(p_user uuid, p_request text) returns void
language plpgsql security definer set search_path = ''
as $$
begin
  delete from app_private.name_block_attempts a where a.user_id = p_user and a.at <= now() - interval '1 hour';
  insert into app_private.name_block_attempts (user_id, request_digest)
  values (p_user, sha256(convert_to(p_request, 'UTF8')))
  on conflict (user_id, request_digest) do nothing;
end
$$;

create or replace function app_private.refuse_student_names(p_user uuid, p_text text) returns void
language plpgsql stable security definer set search_path = ''
as $$
begin
  if (select count(*) from app_private.name_block_attempts a
      where a.user_id = p_user and a.at > now() - interval '1 hour') >= 20 then
    raise exception 'Too many of your posts were held back for student names in the last hour. Please wait a while before trying again.'
      using errcode = 'P0001';
  end if;
  if app_private.names_a_student(p_user, p_text) then
    raise exception 'Velmora blocks the names of students you work with. Remove the name and try again.'
      using errcode = 'P0001', constraint = 'student_names';
  end if;
end
$$;

revoke all on function app_private.record_name_block(uuid, text) from public;
grant execute on function app_private.record_name_block(uuid, text) to service_role;
