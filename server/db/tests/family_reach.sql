-- Family reach and the contact log: who may ask, what counts as contact, what never leaks, and
-- the positive-note rule of create_post.
begin;
\ir fixtures/people.sql
\ir fixtures/roster.sql
\ir fixtures/reach.sql
select plan(56);

-- Who gets which reach rows; everybody else is refused, never answered empty.
select is(pg_temp.attempt(who, format('select * from public.family_reach(%L)', pg_temp.made(org))), expected,
          'family_reach: ' || who || ' ' || why)
from (values
  ('coord', 'oak', 'ok 3', 'gets every student'),
  ('cm', 'oak', 'ok 2', 'gets the students of their teams'),
  ('provider', 'oak', 'ok 1', 'gets Maya'),
  ('teacher', 'oak', 'ok 1', 'gets Maya'),
  ('para', 'oak', 'ok 0', 'is on no team'),
  ('boss', 'oak', 'ok 0', 'gets no rows as an administrator'),
  ('elmboss', 'elm', 'ok 0', 'gets no rows as a district administrator'),
  ('parent', 'oak', '42501 You cannot see the families of this workspace.', 'is refused as family'),
  ('exparent', 'oak', '42501 You cannot see the families of this workspace.', 'is refused as restricted family'),
  ('outsider', 'oak', '42501 You cannot see the families of this workspace.', 'is refused outside the workspace'),
  ('gonecm', 'oak', '42501 You cannot see the families of this workspace.', 'is refused while suspended'),
  ('elmcm', 'oak', '42501 You cannot see the families of this workspace.', 'is refused in another workspace')
) t(who, org, expected, why);

select is(pg_temp.seen(who, 'select first_name from public.family_reach(' || quote_literal(pg_temp.made('oak')) || ')'),
          expected, 'family_reach: ' || who || ' reads the roster''s students')
from (values ('coord', 'Leo,Maya,Zoe'), ('cm', 'Leo,Maya'), ('provider', 'Maya')) t(who, expected);

select throws_ok(format('set local role anon; select * from public.family_reach(%L)', pg_temp.made('oak')),
                 '42501', null, 'family_reach: an anonymous caller is refused');
reset role;

-- The rows: one case per counting rule (see the fixture).
select pg_temp.act_as('cm');
select results_eq(
  format($$ select first_name, last_name, family_members, last_seen_update, last_message_from_family,
                   last_message_to_family, last_positive_note, positive_notes
            from public.family_reach(%L) $$, pg_temp.made('oak')),
  $$ values ('Leo', 'Park', 0, null::timestamptz, null::timestamptz, null::timestamptz, null::timestamptz, 0),
            ('Maya', 'Ruiz', 1, now() - interval '13 days', now() - interval '20 days', now() - interval '15 days',
             now() - interval '5 days', 1) $$,
  'family_reach: connected members, first sight, messages each way and notes this school year, by last name');
select pg_temp.act_as('coord');
select results_eq(
  format($$ select family_members, last_seen_update, last_message_from_family, last_message_to_family, positive_notes
            from public.family_reach(%L) where first_name = 'Zoe' $$, pg_temp.made('oak')),
  $$ values (1, now() - interval '1 day', now() - interval '2 days', null::timestamptz, 0) $$,
  'family_reach: Zoe''s family counts its own tagged post and message, and nothing of Maya''s');
select pg_temp.as_system();

-- The contact log: who may ask.
select is(pg_temp.attempt(who, format('select * from public.contact_log(%L)', pg_temp.made(student))), expected,
          'contact_log: ' || who || ' ' || why)
from (values
  ('coord', 'maya', 'ok 11', 'reads Maya''s log'),
  ('cm', 'maya', 'ok 11', 'reads the log of a student on their team'),
  ('provider', 'maya', 'ok 11', 'reads it with a services scope'),
  ('teacher', 'maya', 'ok 11', 'reads it with an accommodations scope'),
  ('cm', 'zoe', '42501 You cannot see this student''s contact log.', 'is refused off the team'),
  ('para', 'maya', '42501 You cannot see this student''s contact log.', 'is refused without a team'),
  ('boss', 'maya', '42501 You cannot see this student''s contact log.', 'is refused as an administrator'),
  ('parent', 'maya', '42501 You cannot see this student''s contact log.', 'is refused as family'),
  ('exparent', 'maya', '42501 You cannot see this student''s contact log.', 'is refused as restricted family'),
  ('outsider', 'maya', '42501 You cannot see this student''s contact log.', 'is refused outside the workspace'),
  ('gonecm', 'maya', '42501 You cannot see this student''s contact log.', 'is refused while suspended'),
  ('outsider', 'pia', 'ok 0', 'reads the log of their own classroom''s student')
) t(who, student, expected, why);
select is(pg_temp.attempt('coord', format('select * from public.contact_log(%L)', gen_random_uuid())),
          '42501 You cannot see this student''s contact log.', 'contact_log: an unknown student is refused');
select throws_ok(format('set local role anon; select * from public.contact_log(%L)', pg_temp.made('maya')),
                 '42501', null, 'contact_log: an anonymous caller is refused');
reset role;

-- The entries, oldest first, as the case manager reads them.
select pg_temp.act_as('cm');
select results_eq(
  format($$ select at, kind, direction, person, title, body, sensitivity, seen, acknowledged
            from public.contact_log(%L) where body is distinct from 'Old note' $$, pg_temp.made('maya')),
  $$ values
    (now() - interval '20 days', 'message', 'from_family', 'Ana Ruiz', null::text, 'Hola, "Maya", comma', 'normal', null::boolean, null::boolean),
    (now() - interval '18 days', 'message', 'to_family', 'Carl Mann', null, 'Thanks for writing', 'normal', true, null),
    (now() - interval '16 days', 'message', 'to_family', 'Carl Mann', null, null, 'iep', false, null),
    (now() - interval '15 days', 'message', 'to_family', 'Provider', null, null, 'normal', false, null),
    (now() - interval '14 days', 'announcement', 'to_family', 'Carl Mann', 'Trip', 'Field trip on Friday', 'normal', true, true),
    (now() - interval '10 days', 'conference', 'from_family', 'Ana Ruiz', 'Fall talks', '2026-10-05 14:00–14:15', 'normal', null, null),
    (now() - interval '9 days', 'signup', 'from_family', 'Ana Ruiz', 'Zoo trip', 'Chaperone', 'normal', null, null),
    (now() - interval '8 days', 'signup', 'from_family', 'Exparent', 'Zoo trip', 'Snacks ×2', 'normal', null, null),
    (now() - interval '5 days', 'praise', 'to_family', 'Provider', null, 'Maya helped a friend', 'normal', false, null),
    (now() - interval '4 days', 'update', 'to_family', 'Teacher', null, 'We painted', 'normal', false, null) $$,
  'contact_log: messages each way, reaching posts, a booking and sign-ups; protected and non-member text withheld');

-- The text of a message reaches only members of its conversation, in the other direction too.
select is(pg_temp.seen('provider', format($$select coalesce(body, '-') from public.contact_log(%L) where kind = 'message' and at = now() - interval '15 days'$$, pg_temp.made('maya'))),
          'Side words', 'contact_log: a member of the conversation reads its text');
select is(pg_temp.seen('coord', format($$select count(*) from public.contact_log(%L) where body is not null and kind = 'message'$$, pg_temp.made('maya'))),
          '0', 'contact_log: a coordinator who is in none of the conversations reads no message text');

-- Nothing protected, staff-only, removed or automatic ever appears in any answer.
select is(pg_temp.seen(who, format($$select count(*) from public.contact_log(%L) x
                                      where concat_ws(' ', x.title, x.body) ~ '(Secret|Staff only|Removed|away|Zoe)'$$,
                                   pg_temp.made('maya'))), '0', 'contact_log: nothing hidden reaches ' || who)
from (values ('coord'), ('cm'), ('provider'), ('teacher')) t(who);

-- Staff at one step in a workspace that requires two steps are refused; at two steps they read.
select pg_temp.as_system();
update public.organizations set require_staff_mfa = true where id = pg_temp.made('oak');
select is(pg_temp.attempt('cm', format('select * from public.family_reach(%L)', pg_temp.made('oak')), aal),
          expected, 'family_reach: a case manager at ' || aal)
from (values ('aal1', '42501 You cannot see the families of this workspace.'), ('aal2', 'ok 2')) t(aal, expected);
select is(pg_temp.attempt('cm', format('select * from public.contact_log(%L)', pg_temp.made('maya')), aal),
          expected, 'contact_log: a case manager at ' || aal)
from (values ('aal1', '42501 You cannot see this student''s contact log.'), ('aal2', 'ok 11')) t(aal, expected);
update public.organizations set require_staff_mfa = false where id = pg_temp.made('oak');

-- The activity log: administrators and coordinators read it, nobody else.
select is(pg_temp.seen(who, format('select count(*) > 0 from public.audit_log where org_id = %L', pg_temp.made('oak'))),
          expected, 'audit_log: ' || who)
from (values ('boss', 'true'), ('coord', 'true'), ('cm', 'false'), ('parent', 'false'), ('outsider', 'false')) t(who, expected);

-- Positive notes: staff who see the student post one to a class the student is in, whether or not
-- they teach it; it goes to exactly one student, never the whole class.
select is(pg_temp.attempt(who, format(statement, pg_temp.made('room12'), pg_temp.made('maya'), pg_temp.made('zoe'))), expected,
          'praise: ' || why)
from (values
  ('teacher', $$select public.create_post('%1$s', 'praise', 'Well done', null, 'tagged', array['%2$s'::uuid])$$,
   'ok 1', 'a teacher on the team posts to a class they do not teach'),
  ('coord', $$select public.create_post('%1$s', 'praise', 'Well done', null, 'tagged', array['%2$s'::uuid, '%3$s'::uuid])$$,
   '22023 A positive note tags exactly one student.', 'two students are refused'),
  ('cm', $$select public.create_post('%1$s', 'praise', 'Well done', null, 'class')$$,
   '22023 A positive note goes to one student''s family, not the whole class.', 'the whole class is refused'),
  ('cm', $$select public.create_post('%1$s', 'praise', 'Well done', null, 'tagged', array['%3$s'::uuid])$$,
   '22023 Tag only students of this class.', 'a student the caller does not see is refused'),
  ('boss', $$select public.create_post('%1$s', 'praise', 'Well done', null, 'tagged', array['%2$s'::uuid])$$,
   '42501 You cannot post to this class.', 'an administrator is refused')
) t(who, statement, expected, why);

-- The activity log's keys for access to families and protected messages, written exactly as the
-- screen's phrases expect, with ids and changed columns but never a text or a name.
select pg_temp.act_as('cm');
insert into made values ('sent_iep', (public.send_message(pg_temp.made('family'), 'Goals for the spring', 'iep')).id);
select pg_temp.act_as('parent');
select * from public.get_sensitive_message(pg_temp.made('sent_iep'));
select pg_temp.act_as('coord');
select public.remove_guardian(pg_temp.made('zoe'), pg_temp.uid('zoedad'));
select pg_temp.as_system();
update public.memberships set status = 'suspended' where user_id = pg_temp.uid('para');
select is(
  (select string_agg(k, ',' order by k) from (
     select distinct action || ':' || entity_type as k from public.audit_log where org_id = pg_temp.made('oak')
       and action || ':' || entity_type in ('create:sensitive_message', 'read:sensitive_message', 'insert:student_team',
                                            'update:student_guardians', 'delete:student_guardians', 'insert:memberships',
                                            'update:memberships', 'insert:students', 'create:organizations')) x),
  'create:organizations,create:sensitive_message,delete:student_guardians,insert:memberships,insert:student_team,insert:students,read:sensitive_message,update:memberships,update:student_guardians',
  'audit_log: the keys of family access, team changes and protected messages');
select is((select metadata -> 'changed' from public.audit_log
           where entity_type = 'memberships' and action = 'update' and metadata ->> 'user_id' = pg_temp.uid('para')::text),
          '["status"]'::jsonb, 'audit_log: a suspension lists the changed status column');
select is((select count(*) from public.audit_log where org_id = pg_temp.made('oak')
             and metadata::text ~ '(Goals for the spring|Ana Ruiz|Carl Mann|Maya|Ruiz)')::integer, 0,
          'audit_log: no text or name in any entry''s details');

select * from finish();
rollback;
