-- Quiet hours: the shape every stored `profiles.quiet_hours` must have, the rule that says whether
-- a moment is quiet for given settings, and the realtime check that keeps a quiet staff member's
-- desktop channel free of everything but urgent messages.

-- The note families get when a quiet staff member stored none. The client holds the same text.
create or replace function public.default_auto_reply() returns text
language sql immutable set search_path = ''
as $$
  select 'Thanks for your message! I''m outside my school hours right now and will reply during the school day. If this is an emergency, please call the school office.'::text
$$;

-- True for null or a well-formed settings object; otherwise raises 22023 naming the field. The
-- client writes the column directly, so this runs on every write of it (trigger below).
create or replace function public.quiet_hours_valid(p_settings jsonb) returns boolean
language plpgsql stable set search_path = ''
as $$
declare
    wanted constant text[] := array['enabled', 'start', 'end', 'timeZone', 'quietDays', 'autoReply'];
    field text;
    times constant text := '^([01][0-9]|2[0-3]):[0-5][0-9]$';
begin
    if p_settings is null or p_settings = 'null'::jsonb then
        return true;
    end if;
    if jsonb_typeof(p_settings) <> 'object' then
        raise exception 'Quiet hours must be an object.' using errcode = '22023';
    end if;
    for field in select k from jsonb_object_keys(p_settings) k order by k loop
        if not field = any (wanted) then
            raise exception 'Quiet hours have an unknown field: %.', field using errcode = '22023';
        end if;
    end loop;
    foreach field in array wanted loop
        if not p_settings ? field then
            raise exception 'Quiet hours need the field %.', field using errcode = '22023';
        end if;
    end loop;
    if jsonb_typeof(p_settings -> 'enabled') <> 'boolean' then
        raise exception 'Quiet hours field enabled must be true or false.' using errcode = '22023';
    end if;
    foreach field in array array['start', 'end'] loop
        if jsonb_typeof(p_settings -> field) <> 'string' or (p_settings ->> field) !~ times then
            raise exception 'Quiet hours field % must be a time like 16:00.', field using errcode = '22023';
        end if;
    end loop;
    if jsonb_typeof(p_settings -> 'timeZone') <> 'string'
       or not exists (select 1 from pg_catalog.pg_timezone_names z where z.name = p_settings ->> 'timeZone') then
        raise exception 'Quiet hours field timeZone must be a known time zone.' using errcode = '22023';
    end if;
    if jsonb_typeof(p_settings -> 'quietDays') <> 'array'
       or exists (select 1 from jsonb_array_elements(p_settings -> 'quietDays') d
                  where jsonb_typeof(d) <> 'number' or d::text !~ '^[0-6]$')
       or (select count(*) <> count(distinct d::text) from jsonb_array_elements(p_settings -> 'quietDays') d) then
        raise exception 'Quiet hours field quietDays must list distinct weekdays from 0 to 6.' using errcode = '22023';
    end if;
    if jsonb_typeof(p_settings -> 'autoReply') <> 'string'
       or length(trim(p_settings ->> 'autoReply')) not between 1 and 500 then
        raise exception 'Quiet hours field autoReply must be 1 to 500 characters.' using errcode = '22023';
    end if;
    return true;
end
$$;

create or replace function public.check_quiet_hours() returns trigger
language plpgsql set search_path = ''
as $$
begin
    perform public.quiet_hours_valid(new.quiet_hours);
    return new;
end
$$;

create trigger profiles_quiet_hours_valid
    before insert or update of quiet_hours on public.profiles
    for each row execute function public.check_quiet_hours();

-- Minutes of the day of an "HH:MM" text; a missing or unreadable part counts as 0.
create or replace function public.quiet_minutes(p_time text) returns integer
language sql immutable set search_path = ''
as $$
  select (case when split_part(coalesce(p_time, ''), ':', 1) ~ '^[0-9]{1,2}$'
               then split_part(p_time, ':', 1)::integer else 0 end) * 60
       + (case when split_part(coalesce(p_time, ''), ':', 2) ~ '^[0-9]{1,2}$'
               then split_part(p_time, ':', 2)::integer else 0 end)
$$;

-- Whether the moment is quiet under the settings. It never raises: settings of any shape only
-- decide, so nobody's settings can make a send fail. An unreadable zone reads the moment as
-- 00:00 on no weekday.
create or replace function public.is_quiet_at(p_settings jsonb, p_at timestamptz) returns boolean
language plpgsql stable set search_path = ''
as $$
declare
    local_time timestamp;
    minute_of_day integer := 0;
    weekday integer;
    from_minute integer;
    until_minute integer;
begin
    if p_settings is null or jsonb_typeof(p_settings) <> 'object'
       or (p_settings -> 'enabled') is distinct from 'true'::jsonb then
        return false;
    end if;
    begin
        local_time := p_at at time zone (p_settings ->> 'timeZone');
        minute_of_day := coalesce(extract(hour from local_time)::integer * 60 + extract(minute from local_time)::integer, 0);
        weekday := extract(dow from local_time)::integer;
    exception when others then
        minute_of_day := 0;
        weekday := null;
    end;
    if weekday is not null and jsonb_typeof(p_settings -> 'quietDays') = 'array'
       and (p_settings -> 'quietDays') @> to_jsonb(weekday) then
        return true;
    end if;
    from_minute := public.quiet_minutes(p_settings ->> 'start');
    until_minute := public.quiet_minutes(p_settings ->> 'end');
    if from_minute = until_minute then
        return false;
    elsif from_minute < until_minute then
        return minute_of_day >= from_minute and minute_of_day < until_minute;
    else
        return minute_of_day >= from_minute or minute_of_day < until_minute;
    end if;
exception when others then
    return false;
end
$$;

-- Whether the settings were quiet through the whole stretch from p_from to p_to. Quiet time can
-- only end at an `end` time or a local midnight, so those are the moments checked.
create or replace function public.quiet_throughout(p_settings jsonb, p_from timestamptz, p_to timestamptz)
returns boolean
language plpgsql stable set search_path = ''
as $$
declare
    zone text := p_settings ->> 'timeZone';
    ends interval := make_interval(mins => public.quiet_minutes(p_settings ->> 'end'));
    result boolean;
begin
    if not public.is_quiet_at(p_settings, p_from) or not public.is_quiet_at(p_settings, p_to) then
        return false;
    end if;
    if p_to - p_from > interval '8 days' then
        return false;
    end if;
    begin
        select coalesce(bool_and(public.is_quiet_at(p_settings, moment)), true) into result
        from (
            select (d + x) at time zone zone as moment
            from generate_series((p_from at time zone zone)::date::timestamp, (p_to at time zone zone)::date::timestamp,
                                 interval '1 day') d,
                 unnest(array[interval '0', ends]) x
        ) moments
        where moment > p_from and moment <= p_to;
    exception when others then
        -- Without a readable zone the rule gives the same answer at every moment.
        result := true;
    end;
    return result;
end
$$;

-- Whether the caller is staff of the workspace and in their quiet time now.
create or replace function public.caller_is_quiet(p_org uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select coalesce((
    select public.active_role(p_org) <> 'guardian' and public.is_quiet_at(p.quiet_hours, now())
    from public.profiles p where p.id = (select auth.uid())), false)
$$;

-- The realtime channel a row check is made for (realtime sets it before each check; empty for
-- every other request).
create or replace function public.realtime_topic() returns text
language sql stable set search_path = ''
as $$
  select coalesce(current_setting('realtime.topic', true), '')
$$;

-- Whether a change should reach the caller on their desktop-notification channel: always, except
-- non-urgent items while the caller is a quiet staff member of the workspace.
create or replace function public.notifies_caller(p_org uuid, p_urgent boolean) returns boolean
language sql stable set search_path = ''
as $$
  select public.realtime_topic() !~ '^(realtime:)?desktop-notify:'
      or coalesce(p_urgent, false)
      or not public.caller_is_quiet(p_org)
$$;

create policy messages_hold_while_quiet on public.messages
    as restrictive for select to authenticated
    using (public.notifies_caller(org_id, urgent));

revoke all on function public.quiet_hours_valid(jsonb), public.check_quiet_hours(), public.quiet_minutes(text),
    public.is_quiet_at(jsonb, timestamptz), public.quiet_throughout(jsonb, timestamptz, timestamptz),
    public.caller_is_quiet(uuid), public.realtime_topic(), public.notifies_caller(uuid, boolean)
    from public, anon;
revoke all on function public.check_quiet_hours() from authenticated, service_role;
grant execute on function public.quiet_hours_valid(jsonb), public.quiet_minutes(text),
    public.is_quiet_at(jsonb, timestamptz), public.quiet_throughout(jsonb, timestamptz, timestamptz),
    public.caller_is_quiet(uuid), public.realtime_topic(), public.notifies_caller(uuid, boolean)
    to authenticated, service_role;
grant execute on function public.default_auto_reply() to anon, authenticated, service_role;
