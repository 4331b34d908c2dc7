-- The roles and claim helpers every policy relies on.
begin;
create extension if not exists pgtap;
select plan(9);

select has_role('anon');
select has_role('authenticated');
select has_role('service_role');
select is((select rolbypassrls from pg_roles where rolname = 'service_role'), true,
          'service_role bypasses row-level security');
select is((select rolsuper or rolbypassrls from pg_roles where rolname = 'authenticator'), false,
          'the login role has no rights of its own');

select is(auth.uid(), null, 'no claims: no user');
select is(auth.role(), 'anon', 'no claims: the anonymous role');

select set_config('request.jwt.claims',
                  '{"sub":"00000000-0000-0000-0000-000000000001","role":"authenticated","aal":"aal2"}', true);
select is(auth.uid(), '00000000-0000-0000-0000-000000000001'::uuid, 'auth.uid() reads the sub claim');
select is(auth.jwt() ->> 'aal', 'aal2', 'auth.jwt() returns every claim');

select * from finish();
rollback;
