-- A revoked join code can be neither revived nor re-dated, by anyone.
begin;
create extension if not exists pgtap;
select plan(3);

insert into public.organizations (id, kind, name) values ('00000000-0000-0000-0000-0000000000a1', 'school', 'Alder');
insert into public.invites (id, org_id, role) values
  ('00000000-0000-0000-0000-0000000000b1', '00000000-0000-0000-0000-0000000000a1', 'guardian');

select lives_ok($$ update public.invites set revoked_at = now() - interval '1 hour'
                   where id = '00000000-0000-0000-0000-0000000000b1' $$,
  'an open code can be revoked');
select throws_ok($$ update public.invites set revoked_at = null
                    where id = '00000000-0000-0000-0000-0000000000b1' $$,
  '42501', 'This code was revoked. Make a new one to invite again.', 'a revoked code cannot be revived');
select throws_ok($$ update public.invites set revoked_at = now() + interval '1 day'
                    where id = '00000000-0000-0000-0000-0000000000b1' $$,
  '42501', 'This code was revoked. Make a new one to invite again.', 'nor its revocation moved');

select * from finish();
rollback;
