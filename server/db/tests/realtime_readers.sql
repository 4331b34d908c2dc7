-- The change feed's question "which of these subscribers may read this row": the answer for
-- many subscribers at once is each one's own read under row-level security (every person of the
-- roster, on a conversation channel and on a quiet member's desktop channel); a look-up that
-- fails counts against that subscriber alone; only the server's login role may ask, and the
-- caller's role and claims are as before afterwards. (Waiting for a commit to become visible is
-- proven by the change-feed contract tests, which race many writers.)
begin;
\ir fixtures/people.sql
\ir fixtures/roster.sql
select * from no_plan();

-- A conversation about Maya (cm, provider, parent) with a message, and cm in quiet time.
select pg_temp.act_as('cm');
insert into made values ('talk', public.start_conversation(pg_temp.made('oak'),
    array[pg_temp.uid('provider'), pg_temp.uid('parent')], pg_temp.made('maya')));
insert into made select 'hello', (public.send_message(pg_temp.made('talk'), 'Hello')).id;
update public.profiles set quiet_hours = '{"enabled":true,"start":"00:00","end":"00:00","timeZone":"UTC","quietDays":[0,1,2,3,4,5,6],"autoReply":"x"}'
where id = pg_temp.uid('cm');
select pg_temp.as_system();

-- Every person on both channels, in one call, then each of them asked alone.
create temporary table asked as
select row_number() over (order by p.who, t.topic) as position, p.who, t.topic
from people p, (values ('realtime:messages:x'), ('realtime:desktop-notify:x')) t(topic);
create function pg_temp.subscriber(who text, topic text) returns jsonb
language sql as $$
  select jsonb_build_object('role', 'authenticated', 'topic', topic,
                            'claims', jsonb_build_object('sub', pg_temp.uid(who), 'role', 'authenticated', 'aal', 'aal1'))
$$;
create function pg_temp.readers(subscribers jsonb) returns text
language sql as $$
  select coalesce(array_to_string(readers, ','), 'null') || ' ' || array_to_string(problems, '|')
  from app_private.realtime_readers('public.messages', jsonb_build_object('id', pg_temp.made('hello')), 0, subscribers)
$$;
create function pg_temp.reads_alone(who text, topic text) returns boolean
language plpgsql as $$
begin
    perform set_config('realtime.topic', topic, true);
    return pg_temp.seen(who, format('select count(*) from public.messages where id = %L', pg_temp.made('hello'))) = '1';
end
$$;

select is(pg_temp.readers((select jsonb_agg(pg_temp.subscriber(who, topic) order by position) from asked)),
          (select string_agg(position::text, ',' order by position) || ' ' from asked where pg_temp.reads_alone(who, topic)),
          'every subscriber of many gets the answer of their own read');
select set_config('realtime.topic', '', true);
select is((select string_agg(who || '@' || split_part(topic, ':', 2), ',' order by position) from asked
           where pg_temp.reads_alone(who, topic)),
          'cm@messages,parent@desktop-notify,parent@messages,provider@desktop-notify,provider@messages',
          'the members read it, the quiet one not on the desktop channel, and nobody else');
select set_config('realtime.topic', '', true);

-- A subscriber whose look-up fails (a role that does not exist, claims that name no user) counts as
-- not a reader, and each one after it is asked under their own role and claims.
select is(pg_temp.readers(jsonb_build_array(
            pg_temp.subscriber('parent', 'realtime:messages:x'),
            pg_temp.subscriber('parent', 'realtime:messages:x') || '{"role": "no_such_role"}',
            pg_temp.subscriber('outsider', 'realtime:messages:x'),
            pg_temp.subscriber('parent', 'realtime:messages:x') || '{"claims": {"sub": "not-a-uuid", "role": "authenticated"}}',
            pg_temp.subscriber('coord', 'realtime:messages:x'),
            pg_temp.subscriber('provider', 'realtime:messages:x'),
            jsonb_build_object('role', 'anon', 'claims', jsonb_build_object('role', 'anon'), 'topic', 'realtime:messages:x'))),
          '1,6 2: role "no_such_role" does not exist|4: invalid input syntax for type uuid: "not-a-uuid"',
          'failed look-ups count for their own subscriber only; anonymous callers (no right to the table) are not readers');
select is(current_user::text, 'postgres', 'the caller''s role is back afterwards');
select is(current_setting('request.jwt.claims', true), '', 'and so are its claims');

select is(pg_temp.attempt('cm', q), expected, 'bad questions: ' || why)
from (values
  ($$select app_private.realtime_readers('public.messages', '{"id": "00000000-0000-0000-0000-000000000000"}', 0, '[]')$$,
   '42501 permission denied for function realtime_readers', 'a member may not ask')
) t(q, expected, why);
select is(has_function_privilege(r, 'app_private.realtime_readers(regclass, jsonb, bigint, jsonb)', 'execute'), r = 'authenticator',
          'only the login role may ask: ' || r)
from unnest(array['anon', 'authenticated', 'service_role', 'authenticator']) r;
select throws_ok(format($$select app_private.realtime_readers('public.messages', %L, 0, '[]')$$, q), '22023', null,
                 'a key that is not exactly the primary key is refused: ' || q)
from unnest(array['{}', '{"body": "Hello"}', '{"id": "00000000-0000-0000-0000-000000000000", "body": "x"}']) q;

-- The look-up is prepared once and run for subscriber after subscriber, so a function that reads
-- the caller's identity must not be immutable: its value would be worked out once for all of them.
select is((select string_agg(p.oid::regprocedure::text, ', ')
           from pg_proc p
           where p.pronamespace in ('public'::regnamespace, 'auth'::regnamespace) and p.provolatile = 'i'
             and p.prosrc ~* '(auth\.(uid|jwt|role)\(|current_setting|current_user|session_user)'
             and not exists (select 1 from pg_depend d where d.objid = p.oid and d.deptype = 'e')),
          null, 'catalogue: no immutable function reads the caller''s identity or settings');

select * from finish();
rollback;
