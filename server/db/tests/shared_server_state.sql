-- Auth request limits kept in the database, shared by every server on it: a sliding window per
-- key that says how long to wait, and the sweep of keys nobody uses any more.
begin;
create extension if not exists pgtap;
select plan(11);

set local role auth_admin;
select is(auth.take_rate_limit('a', 3, 60, 1000), 0::bigint, 'first of three');
select is(auth.take_rate_limit('a', 3, 60, 1010), 0::bigint, 'second of three');
select is(auth.take_rate_limit('a', 3, 60, 1020), 0::bigint, 'third of three');
select is(auth.take_rate_limit('a', 3, 60, 1030), 30::bigint, 'the fourth waits until the first leaves the window at 1060');
select is(auth.take_rate_limit('b', 3, 60, 1030), 0::bigint, 'keys are counted apart');
select is(auth.take_rate_limit('a', 3, 60, 1060), 0::bigint, 'the first request has left the window');
select cmp_ok(auth.take_rate_limit('a', 3, 60, 1061), '>', 0::bigint,
              'a refused request was not counted, the one at 1060 was');
select is((select count(*) from generate_series(1, 50) where auth.take_rate_limit('c', 0, 60, 1000) = 0), 50::bigint,
          'a limit of zero means no limit');
select is(auth.forget_rate_limit_hits(1090), 3, 'the sweep removes the hits whose window has passed');
select is((select string_agg(key || '@' || at, ',') from auth.rate_limit_hits), 'a@1060', 'and keeps the rest');
reset role;

set local role service_role;
select throws_ok($$select auth.take_rate_limit('d', 1, 60)$$, '42501', null,
                 'the API roles cannot count or read the limits');
reset role;

select * from finish();
rollback;
