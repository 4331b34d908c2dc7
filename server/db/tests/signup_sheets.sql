-- Sign-up sheets: who reads which sheets, items and claims, who may create, close, delete, claim
-- and release, the limits, the claimed totals whoever removes a row, and the activity log.
begin;
\ir fixtures/people.sql
\ir fixtures/roster.sql
\ir fixtures/class_items.sql
select plan(90);

select pg_temp.act_as('parent');
select public.claim_signup_item(pg_temp.made('chaperone'), 2, null, pg_temp.made('maya'));
select pg_temp.act_as('zoemom');
select public.claim_signup_item(pg_temp.made('chaperone'), 1, null, pg_temp.made('zoe'));
select pg_temp.as_system();

-- Reading: the class's staff and coordinators everything, families every sheet and their own
-- claims, everyone else nothing.
select is(pg_temp.seen(who, 'select title from public.signup_sheets') || ' | '
          || pg_temp.seen(who, 'select label from public.signup_items') || ' | '
          || pg_temp.seen(who, 'select quantity from public.signup_claims'),
          expected, 'reading: ' || who || ' ' || why)
from (values
  ('cm', 'Zoo trip | Chaperone,Driver | 1,2', 'teaches Room 12'),
  ('para', 'Zoo trip | Chaperone,Driver | 1,2', 'teaches Room 12 without the right to post'),
  ('coord', 'Paint,Zoo trip | Brushes,Chaperone,Driver | 1,2', 'coordinates the workspace'),
  ('teacher', 'Paint | Brushes | ', 'teaches only Art'),
  ('provider', ' |  | ', 'teaches no class'),
  ('boss', ' |  | ', 'administers but teaches no class'),
  ('parent', 'Paint,Zoo trip | Brushes,Chaperone,Driver | 2', 'a family of both classes, own claim only'),
  ('zoemom', 'Zoo trip | Chaperone,Driver | 1', 'the second family, own claim only'),
  ('exparent', ' |  | ', 'a restricted family member'),
  ('artmom', 'Paint | Brushes | ', 'a family of another class'),
  ('outsider', ' |  | ', 'another workspace')
) t(who, expected, why);
select is(pg_temp.seen('zoemom', 'select claimed from public.signup_items where label = ''Chaperone'''), '3',
  'reading: families see the total claimed by everyone');

-- Nothing is written directly.
select is(pg_temp.attempt(who, statement), expected, 'no direct writes: ' || why)
from (values
  ('cm', $$insert into public.signup_sheets (class_id, title) select class_id, 'X' from public.signup_sheets limit 1$$,
   '42501 permission denied for table signup_sheets', 'no sheet insert'),
  ('parent', $$update public.signup_items set claimed = 0$$, '42501 permission denied for table signup_items', 'no total changed'),
  ('parent', $$delete from public.signup_claims$$, '42501 permission denied for table signup_claims', 'no claim removed')
) t(who, statement, expected, why);

-- Creating: staff of the class who may post, and coordinators.
select is(pg_temp.attempt(who, format($$select public.create_signup_sheet(%L, 'Snacks', '[{"label": "Fruit", "needed": 2}]')$$,
                                      pg_temp.made('room12'))),
          expected, 'create_signup_sheet: ' || who || ' ' || why)
from (values
  ('cm', 'ok 1', 'a teacher of the class may'),
  ('coord', 'ok 1', 'a coordinator may'),
  ('para', '42501 You cannot create sign-up sheets for this class.', 'a para of the class may not'),
  ('teacher', '42501 You cannot create sign-up sheets for this class.', 'a teacher of another class may not'),
  ('boss', '42501 You cannot create sign-up sheets for this class.', 'an administrator not teaching it may not'),
  ('parent', '42501 You cannot create sign-up sheets for this class.', 'a family may not'),
  ('outsider', '42501 You cannot create sign-up sheets for this class.', 'nobody from elsewhere')
) t(who, expected, why);
select is(pg_temp.attempt('cm', format('select public.create_signup_sheet(%L, %L, %L::jsonb, %L, %L::timestamptz)',
                                       pg_temp.made('room12'), title, items, description, event_at)),
          expected, 'create_signup_sheet: ' || why)
from (values
  ('  ', '[{"label": "A", "needed": 1}]', null, null, '22023 The title must be 1 to 140 characters.', 'a blank title'),
  (repeat('t', 141), '[{"label": "A", "needed": 1}]', null, null, '22023 The title must be 1 to 140 characters.', 'a title over 140'),
  ('T', '[{"label": "A", "needed": 1}]', repeat('d', 2001), null, '22023 The details must be at most 2000 characters.', 'details over 2000'),
  ('T', '[{"label": "A", "needed": 1}]', null, (now() - interval '1 minute')::text,
   '22023 Pick a date in the future, or turn off the date.', 'a day in the past'),
  ('T', '[]', null, null, '22023 A sign-up sheet needs 1 to 50 items.', 'no items'),
  ('T', (select jsonb_agg(jsonb_build_object('label', 'I' || n, 'needed', 1))::text from generate_series(1, 51) n),
   null, null, '22023 A sign-up sheet needs 1 to 50 items.', '51 items'),
  ('T', '{"label": "A"}', null, null, '22023 The items must be a list.', 'items that are no list'),
  ('T', '[{"label": "  ", "needed": 1}]', null, null, '22023 Each item''s label must be 1 to 140 characters.', 'a blank label'),
  ('T', '[{"label": "A", "needed": 0}]', null, null, '22023 Each item needs 1 to 200.', 'needing 0'),
  ('T', '[{"label": "A", "needed": 201}]', null, null, '22023 Each item needs 1 to 200.', 'needing 201'),
  ('T', '[{"label": "A", "needed": 1.5}]', null, null, '22023 Each item needs 1 to 200.', 'needing a fraction'),
  ('T', '[{"label": "A", "needed": "3"}]', null, null, '22023 Each item needs 1 to 200.', 'needing a text'),
  ('T', '["A"]', null, null, '22023 Each item needs a label and how many are needed.', 'an item that is no object')
) t(title, items, description, event_at, expected, why);
select pg_temp.as_system();
update public.profiles set preferred_language = 'ar' where id = pg_temp.uid('coord');
select pg_temp.act_as('coord');
insert into made values ('party', public.create_signup_sheet(pg_temp.made('room12'), ' Party ',
  '[{"label": " Snack ", "needed": 3}, {"label": "Cups", "needed": 200}]', '  ', now() + interval '3 days'));
select pg_temp.as_system();
select results_eq(
  format($$ select s.title, s.description, s.source_language, s.event_at is not null, s.closed_at,
                   (select array_agg(i.label || ':' || i.needed || ':' || i.position || ':' || i.claimed order by i.position)
                    from public.signup_items i where i.sheet_id = s.id)
            from public.signup_sheets s where s.id = %L $$, pg_temp.made('party')),
  $$ values ('Party', null::text, 'ar', true, null::timestamptz, array['Snack:3:0:0', 'Cups:200:1:0']) $$,
  'create_signup_sheet: trimmed, empty details are none, items in order, the creator''s language');
select is((select source_language from public.signup_sheets where id = pg_temp.made('zoo')), 'en',
  'create_signup_sheet: English when the creator chose no language');
select pg_temp.as_system();
update public.classes set archived_at = now() where id = pg_temp.made('art');
select is(pg_temp.attempt('teacher', format($$select public.create_signup_sheet(%L, 'T', '[{"label": "A", "needed": 1}]')$$,
                                            pg_temp.made('art'))),
  '22023 That class is archived.', 'create_signup_sheet: not for an archived class');
select pg_temp.as_system();
update public.classes set archived_at = null where id = pg_temp.made('art');

-- Claiming and releasing: families of the class, for their own child.
select is(pg_temp.attempt(who, format('select public.claim_signup_item(%L, 1, null, %L)', pg_temp.made(item), pg_temp.made(child))),
          expected, 'claim_signup_item: ' || who || ' ' || why)
from (values
  ('parent', 'driver', 'maya', 'ok 1', 'a family of the class may'),
  ('parent', 'brushes', 'maya', 'ok 1', 'a family of the other class of the child may'),
  ('zoemom', 'driver', 'zoe', 'ok 1', 'the second family may'),
  ('parent', 'driver', 'zoe', '22023 That child is not yours in this class.', 'not for another family''s child'),
  ('artmom', 'driver', 'ivy', 'P0002 That sign-up item no longer exists.', 'a family of another class sees no item'),
  ('exparent', 'driver', 'maya', 'P0002 That sign-up item no longer exists.', 'a restricted family member sees no item'),
  ('outsider', 'driver', 'maya', 'P0002 That sign-up item no longer exists.', 'nobody from elsewhere'),
  ('cm', 'driver', 'maya', '42501 Only families of the class can sign up.', 'staff do not sign up'),
  ('coord', 'driver', 'maya', '42501 Only families of the class can sign up.', 'coordinators do not sign up')
) t(who, item, child, expected, why);
select is(pg_temp.attempt(who, statement), expected, 'claim_signup_item: ' || why)
from (values
  ('parent', format('select public.claim_signup_item(%L, 0)', pg_temp.made('chaperone')),
   '22023 The quantity must be 1 or more.', 'a quantity of 0'),
  ('parent', format('select public.claim_signup_item(%L, null)', pg_temp.made('chaperone')),
   '22023 The quantity must be 1 or more.', 'no quantity'),
  ('parent', format('select public.claim_signup_item(%L, 1, %L)', pg_temp.made('chaperone'), repeat('n', 501)),
   '22023 The note must be at most 500 characters.', 'a note over 500'),
  ('parent', format('select public.claim_signup_item(%L, 5)', pg_temp.made('chaperone')),
   'P0001 All filled. Thank you!', 'more than is left (2 of 5 are others'', 1 more is free)'),
  ('parent', format('select public.claim_signup_item(%L, 4)', pg_temp.made('chaperone')),
   'ok 1', 'raising one''s own claim to what is left'),
  ('zoemom', format('select public.claim_signup_item(%L, 3)', pg_temp.made('chaperone')),
   'ok 1', 'another family up to exactly what is needed'),
  ('zoemom', format('select public.claim_signup_item(%L, 4)', pg_temp.made('chaperone')),
   'P0001 All filled. Thank you!', 'another family beyond what is needed'),
  ('parent', format('select public.claim_signup_item(%L, 1)', pg_temp.made('chaperone')),
   'ok 1', 'lowering one''s claim'),
  ('parent', format('select public.claim_signup_item(%L, 1)', gen_random_uuid()),
   'P0002 That sign-up item no longer exists.', 'an unknown item')
) t(who, statement, expected, why);

-- The item's total is the sum of its claims, after every step.
select pg_temp.act_as('parent');
select public.claim_signup_item(pg_temp.made('chaperone'), 4, ' Bringing cake ');
select pg_temp.as_system();
select results_eq(
  format($$ select c.quantity, c.note, c.student_id, i.claimed from public.signup_claims c
            join public.signup_items i on i.id = c.item_id where c.item_id = %L and c.user_id = %L $$,
         pg_temp.made('chaperone'), pg_temp.uid('parent')),
  format($$ values (4, 'Bringing cake', %L::uuid, 5) $$, pg_temp.made('maya')),
  'claim_signup_item: the claim is set to the quantity, the child kept, the total follows');
select pg_temp.act_as('parent');
select public.claim_signup_item(pg_temp.made('chaperone'), 3);
select pg_temp.as_system();
select is((select note from public.signup_claims where item_id = pg_temp.made('chaperone') and user_id = pg_temp.uid('parent')),
  'Bringing cake', 'claim_signup_item: a step without a note keeps the note');
select is(pg_temp.attempt('parent', format('select public.release_signup_claim(%L)', pg_temp.made('chaperone')))
          || ' / ' || pg_temp.attempt('zoemom', format('select public.release_signup_claim(%L)', pg_temp.made('driver'))),
  'ok 1 / ok 1', 'release_signup_claim: one''s own claim is removed; having none is no error');
select pg_temp.act_as('parent');
select public.release_signup_claim(pg_temp.made('chaperone'));
select pg_temp.as_system();
select is((select claimed from public.signup_items where id = pg_temp.made('chaperone')), 1,
  'release_signup_claim: the total drops by the released quantity');
select is(pg_temp.attempt(who, format('select public.release_signup_claim(%L)', pg_temp.made('chaperone'))),
          expected, 'release_signup_claim: ' || who)
from (values
  ('artmom', 'P0002 That sign-up item no longer exists.'),
  ('cm', '42501 Only families of the class can sign up.')
) t(who, expected);

-- Closing and reopening, and a day that has passed.
select is(pg_temp.attempt(who, format('select public.set_signup_sheet_closed(%L, true)', pg_temp.made('zoo'))),
          expected, 'set_signup_sheet_closed: ' || who || ' ' || why)
from (values
  ('cm', 'ok 1', 'a teacher of the class may'),
  ('coord', 'ok 1', 'a coordinator may'),
  ('para', '42501 Only the class''s teachers can change this sign-up sheet.', 'a para may not'),
  ('zoemom', '42501 Only the class''s teachers can change this sign-up sheet.', 'a family may not'),
  ('teacher', 'P0002 That sign-up sheet no longer exists.', 'staff of another class do not see it'),
  ('boss', 'P0002 That sign-up sheet no longer exists.', 'an administrator not teaching it does not see it')
) t(who, expected, why);
select pg_temp.act_as('cm');
select public.set_signup_sheet_closed(pg_temp.made('zoo'), true);
select public.set_signup_sheet_closed(pg_temp.made('zoo'), true);
select is(pg_temp.attempt(who, format('select public.%s(%L)', call, pg_temp.made('chaperone'))),
          'P0001 Sign-ups are closed', 'a closed sheet: ' || call || ' refused')
from (values ('zoemom', 'release_signup_claim'), ('parent', 'release_signup_claim')) t(who, call);
select is(pg_temp.attempt('parent', format('select public.claim_signup_item(%L, 1)', pg_temp.made('driver'))),
  'P0001 Sign-ups are closed', 'a closed sheet: claim refused');
select pg_temp.act_as('cm');
select public.set_signup_sheet_closed(pg_temp.made('zoo'), false);
select is(pg_temp.attempt('parent', format('select public.claim_signup_item(%L, 1)', pg_temp.made('driver'))),
  'ok 1', 'a reopened sheet takes claims again');
select pg_temp.as_system();
update public.signup_sheets set event_at = now() - interval '1 minute' where id = pg_temp.made('zoo');
select is(pg_temp.attempt('parent', format('select public.claim_signup_item(%L, 1)', pg_temp.made('driver'))),
  'P0001 Sign-ups are closed', 'a sheet whose day has passed is closed');
update public.signup_sheets set event_at = null where id = pg_temp.made('zoo');
select is(pg_temp.attempt('cm', format('select public.set_signup_sheet_closed(%L, null)', pg_temp.made('zoo'))),
  '22023 Say whether sign-ups are closed.', 'set_signup_sheet_closed: needs a yes or no');

-- Removing rows keeps the totals: an account deleted, a sheet deleted.
select pg_temp.act_as('parent');
select public.claim_signup_item(pg_temp.made('chaperone'), 2);
select pg_temp.as_system();
delete from auth.users where id = pg_temp.uid('zoemom');
select is((select claimed from public.signup_items where id = pg_temp.made('chaperone')), 2,
  'a deleted account takes its claims and the total with it');
select is(pg_temp.attempt(who, format('select public.delete_signup_sheet(%L)', pg_temp.made('zoo'))),
          expected, 'delete_signup_sheet: ' || who || ' ' || why)
from (values
  ('cm', 'ok 1', 'a teacher of the class may'),
  ('coord', 'ok 1', 'a coordinator may'),
  ('para', '42501 Only the class''s teachers can change this sign-up sheet.', 'a para may not'),
  ('parent', '42501 Only the class''s teachers can change this sign-up sheet.', 'a family may not'),
  ('artmom', 'P0002 That sign-up sheet no longer exists.', 'a family of another class does not see it'),
  ('outsider', 'P0002 That sign-up sheet no longer exists.', 'nobody from elsewhere')
) t(who, expected, why);
select pg_temp.act_as('cm');
select public.delete_signup_sheet(pg_temp.made('zoo'));
select pg_temp.as_system();
select results_eq(
  format($$ select (select count(*) from public.signup_items where sheet_id = %1$L),
                   (select count(*) from public.signup_claims c where c.item_id in (%2$L, %3$L)) $$,
         pg_temp.made('zoo'), pg_temp.made('chaperone'), pg_temp.made('driver')),
  $$ values (0::bigint, 0::bigint) $$, 'delete_signup_sheet: its items and claims go with it');

-- The activity log: ids and counts, no titles or names; families' claims are not logged.
select results_eq(
  format($$ select action, metadata ->> 'items', metadata ->> 'claims' from public.audit_log
            where entity_type = 'signup_sheets' and metadata ->> 'id' = %L order by created_at $$, pg_temp.made('zoo')),
  $$ values ('create', '2', null::text), ('close', null, null), ('reopen', null, null), ('delete', null, '1') $$,
  'audit: created, closed once, reopened and deleted, with counts');
select is((select count(*) from public.audit_log
           where entity_type like 'signup%' and (metadata::text ~* 'zoo|chaperone|party|maya' or entity_type = 'signup_claims')),
  0::bigint, 'audit: no titles, labels or claims');

-- Anonymous callers.
set local role anon;
select throws_ok(format('select %s', what), '42501', null, 'anonymous callers: ' || why)
from (values
  ('* from public.signup_sheets', 'read no sheets'),
  ('* from public.signup_claims', 'read no claims'),
  ($$public.claim_signup_item(gen_random_uuid(), 1)$$, 'cannot claim')
) t(what, why);
reset role;

-- A classroom moved into a school keeps its sheets and claims.
select pg_temp.add_people(array['pinedad@home.example']);
select pg_temp.as_system();
insert into public.memberships (org_id, user_id, role) values (pg_temp.made('pine'), pg_temp.uid('pinedad'), 'guardian');
select pg_temp.act_as('outsider');
insert into made values ('pine_class', public.create_class(pg_temp.made('pine'), 'Pine class', '2026-2027'));
select pg_temp.as_system();
insert into public.class_enrollments values (pg_temp.made('pine_class'), pg_temp.made('pia'));
insert into public.student_guardians (student_id, user_id) values (pg_temp.made('pia'), pg_temp.uid('pinedad'));
select pg_temp.act_as('outsider');
insert into made values ('pine_sheet', public.create_signup_sheet(pg_temp.made('pine_class'), 'Garden', '[{"label": "Seeds", "needed": 4}]'));
select pg_temp.act_as('pinedad');
select public.claim_signup_item((select id from public.signup_items where sheet_id = pg_temp.made('pine_sheet')), 2);
select pg_temp.as_system();
insert into public.memberships (org_id, user_id, role) values (pg_temp.made('oak'), pg_temp.uid('outsider'), 'case_manager');
select pg_temp.act_as('outsider');
select public.move_personal_workspace(pg_temp.made('pine'), pg_temp.made('oak'));
select is(pg_temp.seen(who, query), expected, 'a moved classroom: ' || why)
from (values
  ('outsider', 'select s.title || i.claimed from public.signup_sheets s join public.signup_items i on i.sheet_id = s.id', 'Garden2',
   'its teacher still sees the sheet and its total'),
  ('pinedad', 'select quantity from public.signup_claims', '2', 'the family still sees its claim'),
  ('coord', 'select count(*) from public.signup_claims c join public.signup_items i on i.id = c.item_id where i.sheet_id = '
            || quote_literal(pg_temp.made('pine_sheet')), '1', 'the school''s coordinator now sees it')
) t(who, query, expected, why);

select * from finish();
rollback;
