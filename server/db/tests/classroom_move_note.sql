-- The note to families when a teacher moves their classroom into a school: each family of the
-- classroom once, in their own language, and nobody else.
begin;
\ir fixtures/people.sql
\ir fixtures/roster.sql
select plan(4);

-- Pine Room's families of Pia: pinedad (Spanish), pinemom (Somali), parent (already a family of
-- Oak School, no language chosen) and exparent (restricted); pinegone's child is archived.
select pg_temp.add_people(array['pinedad@home.example', 'pinemom@home.example', 'pinegone@home.example']);
select pg_temp.as_system();
update public.profiles set preferred_language = 'es' where id = pg_temp.uid('pinedad');
update public.profiles set preferred_language = 'so' where id = pg_temp.uid('pinemom');
insert into made values ('pim', gen_random_uuid());
insert into public.students (id, org_id, first_name, last_name, archived_at)
  values (pg_temp.made('pim'), pg_temp.made('pine'), 'Pim', 'Lund', now());
insert into public.memberships (org_id, user_id, role)
select pg_temp.made('pine'), pg_temp.uid(who), 'guardian'
from unnest(array['pinedad', 'pinemom', 'parent', 'exparent', 'pinegone']) who;
insert into public.student_guardians (student_id, user_id, access_restricted)
select pg_temp.made(child), pg_temp.uid(who), restricted
from (values ('pia', 'pinedad', false), ('pia', 'pinemom', false), ('pia', 'parent', false),
             ('pia', 'exparent', true), ('pim', 'pinegone', false)) t(child, who, restricted);
insert into public.memberships (org_id, user_id, role) values (pg_temp.made('oak'), pg_temp.uid('outsider'), 'case_manager');

select is((select count(*) from app_private.outgoing_mail where kind = 'classroom_moved'), 0::bigint,
  'no note before the move');

select pg_temp.act_as('outsider');
select public.move_personal_workspace(pg_temp.made('pine'), pg_temp.made('oak'));
select pg_temp.as_system();

select results_eq(
  $$ select u.email::text, m.subject, m.link from app_private.outgoing_mail m join auth.users u on u.id = m.user_id
     where m.kind = 'classroom_moved' order by 1 $$,
  $$ values ('parent@home.example', 'Pine Room is now part of Oak School', '/'),
            ('pinedad@home.example', 'Pine Room ahora forma parte de Oak School', '/'),
            ('pinemom@home.example', 'Pine Room hadda waxay ka mid tahay Oak School', '/') $$,
  'each family member once, in their language (English without one); not a restricted one, not a family of an archived child, not the teacher');
select is((select body from app_private.outgoing_mail where kind = 'classroom_moved' and user_id = pg_temp.uid('parent')),
  'Your child’s classroom “Pine Room” is now part of Oak School. Nothing changes for you: you keep in touch with the teacher in Velmora as before. Oak School’s settings now apply, such as how long messages are kept.',
  'the note names the classroom and the school');
select is(app_private.fill_move_note('{classroom} joined {org}', 'The {org} room', '100% School'),
  'The {org} room joined 100% School', 'names are put in as they are, never filled in again');

select * from finish();
rollback;
