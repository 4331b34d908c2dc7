-- Mail about sheets and conferences: who may announce one (once), the mail each family of the
-- class gets, the late-mail sweep, and the queue the server's mail job drains (locking, back-off).
begin;
\ir fixtures/people.sql
\ir fixtures/roster.sql
\ir fixtures/class_items.sql
select plan(21);
grant select on made, people to service_role;

-- Announcing: only someone who may manage the class's items; the answer is the families'
-- languages, and null for every later announcement, whoever makes it.
select is(pg_temp.attempt(who, format('select app_private.announce_signup_sheet(%L)', pg_temp.made('zoo'))),
          expected, 'announce: ' || who || ' ' || why)
from (values
  ('para', '42501 You cannot announce this to the class.', 'teaches the class without the right to post'),
  ('teacher', '42501 You cannot announce this to the class.', 'teaches another class'),
  ('boss', '42501 You cannot announce this to the class.', 'administers the school'),
  ('parent', '42501 You cannot announce this to the class.', 'is a family of the class'),
  ('outsider', '42501 You cannot announce this to the class.', 'is in another workspace')
) t(who, expected, why);

select pg_temp.act_as('cm');
select is(app_private.announce_signup_sheet(pg_temp.made('zoo')), '{"languages": ["es"]}',
  'announce: the class''s teacher announces, learning the languages its families read besides the original');
select pg_temp.act_as('coord');
select is(app_private.announce_signup_sheet(pg_temp.made('zoo')), null, 'announce: a second announcement does nothing');
select is(app_private.announce_conference(pg_temp.made('fall')), '{"languages": ["es"]}', 'announce: a conference too');
select pg_temp.as_system();

-- Mailing: one mail per family member of the class (not the restricted one, not another
-- class's), each with the title in their language when it is stored; only once.
select app_private.store_signup_sheet_translations(pg_temp.made('zoo'), '{"es": {"title": "Viaje <al> zoo"}}');
select is(pg_temp.attempt('cm', format('select app_private.mail_signup_sheet(%L)', pg_temp.made('zoo'))),
  '42501 permission denied for function mail_signup_sheet', 'mail: only the server queues it');
set local role service_role;
select is(app_private.mail_signup_sheet(pg_temp.made('zoo')), 3, 'mail: queued for the class''s three family members');
select is(app_private.mail_signup_sheet(pg_temp.made('zoo')), 0, 'mail: each announcement is mailed once');
reset role;
select results_eq(
  $$ select p.who, m.kind, m.subject, m.link, m.body ~ '^Room 12: ' from app_private.outgoing_mail m
     join people p on p.id = m.user_id order by p.who $$,
  $$ values ('parent', 'signup_announcement', 'Sign-up: Zoo trip', '/signups', true),
            ('zoedad', 'signup_announcement', 'Sign-up: Zoo trip', '/signups', true),
            ('zoemom', 'signup_announcement', 'Sign-up: Viaje <al> zoo', '/signups', true) $$,
  'mail: one per family member, linking to the sign-ups, the title in the reader''s language');

-- The sweep: an announcement the server did not mail within a few minutes is mailed by the
-- job; one of a deleted item is closed without mail.
update app_private.class_item_announcements set announced_at = now() - interval '10 minutes'
  where item_id = pg_temp.made('fall');
insert into app_private.class_item_announcements (item_kind, item_id, announced_at)
  values ('signup_sheet', gen_random_uuid(), now() - interval '10 minutes'),
         ('conference', gen_random_uuid(), now());
set local role service_role;
select is(app_private.mail_class_item_announcements(100), 2, 'sweep: the two late announcements are handled');
select is(app_private.mail_class_item_announcements(100), 0, 'sweep: each once; a fresh one waits for the server');
reset role;
select is((select count(*)::int from app_private.outgoing_mail where kind = 'conference_announcement'), 3,
  'sweep: the conference''s families are mailed');

-- The queue: due rows are taken locked, with the address they go to now; a failed send comes
-- back after a growing wait; a sent one never.
delete from app_private.outgoing_mail where kind = 'conference_announcement';
update auth.users set email = 'zoemom.new@home.example' where id = pg_temp.uid('zoemom');
set local role service_role;
select results_eq(
  $$ select email, attempts from app_private.take_outgoing_mail(10) order by email $$,
  $$ values ('parent@home.example'::text, 0), ('zoedad@home.example', 0), ('zoemom.new@home.example', 0) $$,
  'queue: the due mail, each to the address its person has now');
select app_private.finish_outgoing_mail(id, email <> 'zoedad@home.example') from app_private.take_outgoing_mail(10);
select is((select count(*)::int from app_private.take_outgoing_mail(10)), 0,
  'queue: sent mail is done and failed mail waits');
reset role;
select is((select attempts || ' ' || (next_attempt_at - now() between interval '59 seconds' and interval '61 seconds')
           from app_private.outgoing_mail where user_id = pg_temp.uid('zoedad')),
  '1 true', 'queue: the first failure waits a minute');
update app_private.outgoing_mail set next_attempt_at = now() - interval '1 second', attempts = 3
  where user_id = pg_temp.uid('zoedad');
set local role service_role;
select app_private.finish_outgoing_mail(id, false) from app_private.take_outgoing_mail(10);
reset role;
select is((select attempts || ' ' || (next_attempt_at - now() between interval '479 seconds' and interval '481 seconds')
           from app_private.outgoing_mail where user_id = pg_temp.uid('zoedad')),
  '4 true', 'queue: each further failure waits twice as long');
select is(pg_temp.attempt('cm', 'select * from app_private.take_outgoing_mail(10)'),
  '42501 permission denied for function take_outgoing_mail', 'queue: only the server takes mail');

select is(
  (select string_agg(format('%s (%s)', k.body_key, problem), '; ')
   from app_private.content_kinds k
   join pg_proc ann on ann.oid = k.announce
   join pg_proc ml on ml.oid = k.mail
   cross join lateral (select case
     when oidvectortypes(ann.proargtypes) <> 'uuid' or ann.prorettype <> 'jsonb'::regtype
       then 'its announce is not a function of (uuid) returning jsonb'
     when not has_function_privilege('authenticated', ann.oid, 'execute') or has_function_privilege('anon', ann.oid, 'execute')
       then 'its announce is not for members only'
     when oidvectortypes(ml.proargtypes) <> 'uuid' or ml.prorettype <> 'integer'::regtype
       then 'its mail is not a function of (uuid) returning integer'
     when has_function_privilege('authenticated', ml.oid, 'execute') or has_function_privilege('anon', ml.oid, 'execute')
       or not has_function_privilege('service_role', ml.oid, 'execute')
       then 'its mail is not for the server only'
     end) x(problem)
   where problem is not null),
  null, 'catalogue: a kind that mails announces as a member and mails as the server only');

select * from finish();
rollback;
