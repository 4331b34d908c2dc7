-- The roster's procedures: who may call each, what they refuse and what they write, including
-- the activity log entries, family codes for a student and moving a classroom with its students.
begin;
\ir fixtures/people.sql
\ir fixtures/roster.sql
select plan(96);

-- Creating classes: the roles that manage classes.
select is(pg_temp.attempt(who, format($$select public.create_class(%L, 'Room 5', '2026-2027')$$, pg_temp.made(org))),
          expected, 'create_class: ' || who || ' ' || why)
from (values
  ('boss', 'oak', 'ok 1', 'an administrator may'),
  ('coord', 'oak', 'ok 1', 'a coordinator may'),
  ('teacher', 'oak', 'ok 1', 'a general education teacher may'),
  ('provider', 'oak', '42501 You cannot create classes in this workspace.', 'a provider may not'),
  ('para', 'oak', '42501 You cannot create classes in this workspace.', 'a para may not'),
  ('parent', 'oak', '42501 You cannot create classes in this workspace.', 'a family member may not'),
  ('outsider', 'oak', '42501 You cannot create classes in this workspace.', 'nobody from elsewhere')
) t(who, org, expected, why);
select is(pg_temp.attempt('cm', format('select public.create_class(%L, %L, %L, %L)', pg_temp.made('oak'), name, year, band)),
          expected, 'create_class: ' || why)
from (values
  ('   ', '2026-2027', null, '22023 The class name must be 1 to 80 characters.', 'a blank name'),
  (repeat('c', 81), '2026-2027', null, '22023 The class name must be 1 to 80 characters.', 'a name over 80'),
  ('Room 5', '2026-2028', null, '22023 The school year must look like 2026-2027.', 'years that do not follow'),
  ('Room 5', '26-27', null, '22023 The school year must look like 2026-2027.', 'a short year'),
  ('Room 5', '2026-2027', repeat('b', 41), '22023 The grade band must be at most 40 characters.', 'a grade band over 40')
) t(name, year, band, expected, why);
select pg_temp.act_as('cm');
insert into made values ('room5', public.create_class(pg_temp.made('oak'), '  Room 5 ', ' 2026-2027', '  '));
select pg_temp.as_system();
select results_eq(
  format($$ select c.name, c.school_year, c.grade_band, cs.user_id from public.classes c
            join public.class_staff cs on cs.class_id = c.id where c.id = %L $$, pg_temp.made('room5')),
  format($$ values ('Room 5', '2026-2027', null::text, %L::uuid) $$, pg_temp.uid('cm')),
  'create_class: trimmed, an empty grade band is none, and the creator teaches the class');

-- Adding students: staff who manage the roster.
select is(pg_temp.attempt(who, format($$select public.add_student(%L, 'Ana', 'Bell')$$, pg_temp.made('oak'))),
          expected, 'add_student: ' || who || ' ' || why)
from (values
  ('coord', 'ok 1', 'a coordinator may'),
  ('cm', 'ok 1', 'a case manager may'),
  ('boss', '42501 Only staff who manage the roster can add students.', 'an administrator may not'),
  ('provider', '42501 Only staff who manage the roster can add students.', 'a provider may not'),
  ('teacher', '42501 Only staff who manage the roster can add students.', 'a general education teacher may not'),
  ('para', '42501 Only staff who manage the roster can add students.', 'a para may not'),
  ('parent', '42501 Only staff who manage the roster can add students.', 'a family member may not'),
  ('outsider', '42501 Only staff who manage the roster can add students.', 'nobody from elsewhere')
) t(who, expected, why);
select is(pg_temp.attempt('cm', format('select public.add_student(%L, %L, %L, %L, %L, %L, %L)', pg_temp.made('oak'),
                                       first_name, last_name, pg_temp.made(class), preferred, grade, consent)),
          expected, 'add_student: ' || why)
from (values
  (' ', 'Bell', 'room12', null, null, 'unknown', '22023 The first name must be 1 to 60 characters.', 'a blank first name'),
  ('Ana', repeat('b', 61), 'room12', null, null, 'unknown', '22023 The last name must be 1 to 60 characters.', 'a last name over 60'),
  ('Ana', 'Bell', 'room12', repeat('p', 61), null, 'unknown', '22023 The preferred name must be at most 60 characters.', 'a preferred name over 60'),
  ('Ana', 'Bell', 'room12', null, repeat('g', 21), 'unknown', '22023 The grade must be at most 20 characters.', 'a grade over 20'),
  ('Ana', 'Bell', 'room12', null, null, 'maybe', '22023 Photo consent must be granted, denied or unknown.', 'an unknown consent'),
  ('Ana', 'Bell', 'pine', null, null, 'unknown', '22023 That class is not part of this workspace.', 'a class of another workspace')
) t(first_name, last_name, class, preferred, grade, consent, expected, why);
select pg_temp.act_as('cm');
insert into made values ('ana', public.add_student(pg_temp.made('oak'), ' Ana ', ' Bell ', pg_temp.made('room12'), '  ', ' 3 ', 'granted'));
select pg_temp.as_system();
select results_eq(
  format($$ select s.first_name, s.last_name, s.preferred_name, s.grade, s.media_consent, s.archived_at is null,
                   (select array_agg(t.user_id::text || ':' || t.scope) from public.student_team t where t.student_id = s.id),
                   (select array_agg(e.class_id) from public.class_enrollments e where e.student_id = s.id)
            from public.students s where s.id = %L $$, pg_temp.made('ana')),
  format($$ values ('Ana', 'Bell', null::text, '3', 'granted', true, array[%L || ':full'], array[%L::uuid]) $$,
         pg_temp.uid('cm'), pg_temp.made('room12')),
  'add_student: trimmed values, the creator on the team with full access, the student in the class');
select is((select count(*) from public.class_enrollments where student_id = pg_temp.made('leo')), 0::bigint,
  'add_student: without a class the student is on the roster in no class');

-- Removing from the roster (full-access members) and restoring (roster managers who see them).
select is(pg_temp.attempt(who, format('select public.set_student_archived(%L, true)', pg_temp.made('maya'))),
          expected, 'set_student_archived remove: ' || who || ' ' || why)
from (values
  ('cm', 'ok 1', 'a full-access member may'),
  ('coord', 'ok 1', 'a coordinator may'),
  ('provider', '42501 Only full-access team members can remove a student from the roster.', 'a services member may not'),
  ('teacher', '42501 Only full-access team members can remove a student from the roster.', 'an accommodations member may not'),
  ('para', '42501 This student is not available.', 'someone off the team does not see the student'),
  ('parent', '42501 Only full-access team members can remove a student from the roster.', 'a family member may not'),
  ('boss', '42501 This student is not available.', 'an administrator does not see the student'),
  ('outsider', '42501 This student is not available.', 'nobody from elsewhere')
) t(who, expected, why);
select is(pg_temp.attempt('cm', format('select public.set_student_archived(%L, null)', pg_temp.made('maya'))),
          '22023 Say whether to remove or restore the student.', 'set_student_archived: a missing direction is refused');
select pg_temp.act_as('cm');
select public.set_student_archived(pg_temp.made('maya'), true);
select pg_temp.as_system();
update public.student_team set scope = 'full' where user_id = pg_temp.uid('provider');
select is(pg_temp.attempt(who, format('select public.set_student_archived(%L, false)', pg_temp.made('maya'))),
          expected, 'set_student_archived restore: ' || who || ' ' || why)
from (values
  ('cm', 'ok 1', 'a roster manager on the team may'),
  ('coord', 'ok 1', 'a coordinator may'),
  ('provider', '42501 This student is not available.', 'a full-access member who does not manage the roster may not'),
  ('parent', '42501 This student is not available.', 'a family member may not')
) t(who, expected, why);
update public.student_team set scope = 'services' where user_id = pg_temp.uid('provider');
select pg_temp.act_as('coord');
select public.set_student_archived(pg_temp.made('maya'), false);
select pg_temp.as_system();
select is(pg_temp.seen('parent', 'select first_name from public.students'), 'Maya',
  'set_student_archived: restoring gives the family access again');

-- Photo consent: a family member for their own child, or roster managers who see the student.
select is(pg_temp.attempt(who, format($$select public.set_media_consent(%L, 'denied')$$, pg_temp.made('maya'))),
          expected, 'set_media_consent: ' || who || ' ' || why)
from (values
  ('parent', 'ok 1', 'a family member for their own child'),
  ('cm', 'ok 1', 'a case manager on the team'),
  ('coord', 'ok 1', 'a coordinator'),
  ('exparent', '42501 You cannot change photo consent for this student.', 'not once restricted'),
  ('provider', '42501 You cannot change photo consent for this student.', 'not a provider on the team'),
  ('teacher', '42501 You cannot change photo consent for this student.', 'not a teacher on the team'),
  ('boss', '42501 You cannot change photo consent for this student.', 'not an administrator'),
  ('outsider', '42501 You cannot change photo consent for this student.', 'nobody from elsewhere')
) t(who, expected, why);
select is(pg_temp.attempt('parent', format($$select public.set_media_consent(%L, 'sometimes')$$, pg_temp.made('maya'))),
          '22023 Photo consent must be granted, denied or unknown.', 'set_media_consent: only the three values');
select is(pg_temp.attempt('parent', format($$select public.set_media_consent(%L, 'granted')$$, pg_temp.made('leo'))),
          '42501 You cannot change photo consent for this student.', 'set_media_consent: not for someone else''s child');
select pg_temp.act_as('parent');
select public.set_media_consent(pg_temp.made('maya'), 'granted');
select pg_temp.as_system();

-- Disconnecting a family member: full-access members only; a restricted one stays restricted.
select is(pg_temp.attempt(who, format('select public.remove_guardian(%L, %L)', pg_temp.made('maya'), pg_temp.uid(guardian))),
          expected, 'remove_guardian: ' || why)
from (values
  ('cm', 'parent', 'ok 1', 'a full-access member may'),
  ('coord', 'parent', 'ok 1', 'a coordinator may'),
  ('provider', 'parent', '42501 Only full-access team members can remove a family member.', 'a services member may not'),
  ('teacher', 'parent', '42501 Only full-access team members can remove a family member.', 'an accommodations member may not'),
  ('parent', 'parent', '42501 Only full-access team members can remove a family member.', 'a family member may not'),
  ('boss', 'parent', '42501 Only full-access team members can remove a family member.', 'an administrator may not'),
  ('cm', 'exparent', 'P0001 This family member''s access is restricted. Keep it restricted so they cannot join again.',
   'a restricted family member is not removed'),
  ('cm', 'teacher', 'P0002 That family member is not connected to this student.', 'someone who is not family')
) t(who, guardian, expected, why);

-- Join codes for a family, by staff who manage the roster and see the student.
select is(pg_temp.attempt(who, format('select * from public.create_invite(%L, %L, %L, %L, %L)', pg_temp.made('oak'),
                                      role, pg_temp.made(student), pg_temp.made(class), kin)),
          expected, 'create_invite: ' || why)
from (values
  ('cm', 'guardian', 'maya', null, null, 'ok 1', 'a case manager for their student'),
  ('coord', 'guardian', 'leo', null, 'Grandparent', 'ok 1', 'a coordinator for any student'),
  ('cm', 'guardian', null, 'room12', null, 'ok 1', 'a case manager for a class'),
  ('boss', 'guardian', null, null, null, 'ok 1', 'an administrator for the workspace'),
  ('cm', 'guardian', 'zoe', null, null, '42501 Only staff who manage the roster and work with this student can invite their family.',
   'not for a student off one''s team'),
  ('boss', 'guardian', 'maya', null, null, '42501 Only staff who manage the roster and work with this student can invite their family.',
   'not by an administrator for a student'),
  ('provider', 'guardian', 'maya', null, null, '42501 Only staff who manage the roster and work with this student can invite their family.',
   'not by a provider'),
  ('teacher', 'guardian', null, null, null, '42501 You cannot invite families to this workspace.', 'not by a teacher'),
  ('parent', 'guardian', 'maya', null, null, '42501 Only staff who manage the roster and work with this student can invite their family.',
   'not by a family member'),
  ('cm', 'guardian', null, 'pine', null, '22023 That class is not part of this workspace.', 'not for another workspace''s class'),
  ('cm', 'guardian', 'maya', null, repeat('r', 41), '22023 The relationship must be at most 40 characters.', 'a relationship over 40'),
  ('cm', 'principal', null, null, null, '22023 Unknown role.', 'an unknown role'),
  ('cm', 'para', null, null, null, '42501 You cannot invite someone with that role.', 'staff roles under may_invite'),
  ('boss', 'para', null, null, null, '22023 Staff are invited by e-mail address from the Staff screen.', 'a staff code needs an address')
) t(who, role, student, class, kin, expected, why);
select pg_temp.act_as('coord');
insert into codes select 'leo', code from public.create_invite(pg_temp.made('oak'), 'guardian', pg_temp.made('leo'), null, ' Grandparent ');
insert into codes select 'maya_3', code from public.create_invite(pg_temp.made('oak'), 'guardian', pg_temp.made('maya'));
select pg_temp.as_system();
select results_eq(
  $$ select i.code ~ '^[A-Z0-9]{8}$', i.relationship, i.expires_at > now() + interval '13 days', i.created_by
     from public.invites i join codes c on c.code = i.code where c.what = 'leo' $$,
  format($$ values (true, 'grandparent', true, %L::uuid) $$, pg_temp.uid('coord')),
  'create_invite: an eight-character code for two weeks, with the relationship');

-- Redeeming a family code for a student.
select pg_temp.add_people(array['newdad@home.example']);
select pg_temp.act_as('newdad');
select is(public.accept_invite((select code from codes where what = 'leo')), pg_temp.made('oak'),
  'accept_invite: a new family member joins the workspace');
select is(pg_temp.seen('newdad', $$select first_name || ':' || g.relationship from public.students s
                                   join public.student_guardians g on g.student_id = s.id$$),
  'Leo:grandparent', 'accept_invite: connected to the student with the invite''s relationship');
select pg_temp.act_as('cm');
select public.remove_guardian(pg_temp.made('maya'), pg_temp.uid('parent'));
select pg_temp.as_system();
select is(pg_temp.seen('parent', 'select first_name from public.students'), '',
  'remove_guardian: the family member no longer sees the student');
select pg_temp.act_as('parent');
select is(public.accept_invite((select code from codes where what = 'maya_3')), pg_temp.made('oak'),
  'accept_invite: a family member still in the workspace may use a new code for a student');
select pg_temp.as_system();
select is(pg_temp.seen('parent', 'select first_name from public.students'), 'Maya',
  'accept_invite: and is connected to the student again');
select pg_temp.act_as('coord');
insert into codes select 'maya_4', code from public.create_invite(pg_temp.made('oak'), 'guardian', pg_temp.made('maya'));
select pg_temp.act_as('exparent');
select is(public.accept_invite((select code from codes where what = 'maya_4')), pg_temp.made('oak'),
  'accept_invite: a restricted family member may redeem a new code');
select pg_temp.as_system();
select is(pg_temp.seen('exparent', 'select first_name from public.students'), '',
  'accept_invite: but stays restricted and sees nothing');
select is((select count(*) from public.invites i join codes c on c.code = i.code
           where c.what in ('leo', 'maya_3', 'maya_4') and i.accepted_at is not null), 3::bigint,
  'accept_invite: every code for a student is used up');

-- The activity log: changes to student records, families' access and teams, by whom, with keys
-- but never names (administrators read the log and see no student records).
select results_eq(
  format($$ select action || ':' || entity_type, count(*) from public.audit_log
            where org_id = %L and actor_id = %L and %L in (metadata ->> 'student_id', metadata ->> 'id')
            group by 1 order by 1 $$,
         pg_temp.made('oak'), pg_temp.uid('cm'), pg_temp.made('maya')),
  $$ values ('delete:student_guardians', 1::bigint), ('insert:class_enrollments', 1), ('insert:student_team', 3),
            ('insert:students', 1), ('update:student_guardians', 1), ('update:students', 1) $$,
  'audit: what the case manager did to Maya''s record, family and team');
select results_eq(
  format($$ select action, entity_type, metadata ->> 'media_consent' from public.audit_log
            where org_id = %L and actor_id = %L and entity_type in ('students', 'media_consent') $$,
         pg_temp.made('oak'), pg_temp.uid('parent')),
  $$ values ('update', 'media_consent', 'granted') $$,
  'audit: a change of photo consent is its own entry');
select is((select metadata -> 'changed' from public.audit_log
           where entity_type = 'students' and action = 'update' and actor_id = pg_temp.uid('coord')),
  '["archived_at"]'::jsonb, 'audit: restoring a student names the changed column');
select is((select count(*) from public.audit_log where metadata::text ~* 'maya|ruiz|leo'), 0::bigint,
  'audit: no entry holds a student''s name');

-- Moving a classroom into the school takes its classes, students, families and teams along.
select pg_temp.add_people(array['pinedad@home.example']);
select pg_temp.act_as('outsider');
insert into made values ('pine_class', public.create_class(pg_temp.made('pine'), 'Pine class', '2026-2027'));
insert into made values ('pio', public.add_student(pg_temp.made('pine'), 'Pio', 'Lund', pg_temp.made('pine_class')));
insert into codes select 'pio', code from public.create_invite(pg_temp.made('pine'), 'guardian', pg_temp.made('pio'));
select pg_temp.act_as('pinedad');
insert into made values ('pinedad_joined', public.accept_invite((select code from codes where what = 'pio')));
select pg_temp.as_system();
insert into public.memberships (org_id, user_id, role) values (pg_temp.made('oak'), pg_temp.uid('outsider'), 'case_manager');
select pg_temp.act_as('outsider');
select lives_ok(format('select public.move_personal_workspace(%L, %L)', pg_temp.made('pine'), pg_temp.made('oak')),
  'move_personal_workspace: the classroom with students moves');
select pg_temp.as_system();
select results_eq(
  format($$ select (select count(*) from public.classes where org_id = %1$L),
                   (select count(*) from public.students where org_id = %1$L),
                   (select count(*) from public.organizations where id = %2$L) $$,
         pg_temp.made('pine'), pg_temp.made('pine')),
  $$ values (0::bigint, 0::bigint, 0::bigint) $$, 'move_personal_workspace: nothing is left behind');
select is(pg_temp.seen(who, query), expected, 'move_personal_workspace: ' || why)
from (values
  ('outsider', 'select first_name from public.students', 'Pia,Pio', 'the teacher still sees their students'),
  ('outsider', 'select name from public.classes where id in (select class_id from public.class_staff where user_id = pg_temp.uid(''outsider''))',
   'Pine class', 'and still teaches their class'),
  ('pinedad', 'select first_name from public.students', 'Pio', 'the family still sees their child'),
  ('cm', 'select first_name from public.students', 'Ana,Leo,Maya', 'colleagues see only their own teams'' students'),
  ('coord', 'select count(*) from public.students', '6', 'the coordinator sees the moved students too')
) t(who, query, expected, why);
select is((select count(*) from public.audit_log where org_id = pg_temp.made('oak')
           and entity_type in ('classes', 'students') and metadata -> 'changed' ? 'org_id'), 0::bigint,
  'move_personal_workspace: logged once as the move, not per row');

select * from finish();
rollback;
