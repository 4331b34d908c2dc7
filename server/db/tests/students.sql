-- Who reads and writes the roster tables directly: students, classes, enrolments, families and
-- teams, for each role, and the two-step rule.
begin;
\ir fixtures/people.sql
\ir fixtures/roster.sql
select plan(78);

-- Reading students: staff see their team's students (a coordinator every one), a family member
-- their own child while not restricted, administrators and outsiders nothing.
select is(pg_temp.seen(who, 'select first_name from public.students'), expected, 'students: ' || who || ' sees ' || why)
from (values
  ('coord', 'Leo,Maya,Zoe', 'every student of the workspace'),
  ('cm', 'Leo,Maya', 'the students on their team'),
  ('provider', 'Maya', 'only their team''s student'),
  ('teacher', 'Maya', 'only their team''s student, not the other students of their class'),
  ('para', '', 'nothing without a team'),
  ('parent', 'Maya', 'their own child'),
  ('exparent', '', 'nothing once restricted'),
  ('boss', '', 'no student records as an administrator'),
  ('outsider', 'Pia', 'only their own classroom''s student')
) t(who, expected, why);

-- The embeds of the roster screen resolve through the policies of each table.
select is(pg_temp.seen(who, $$select s.first_name || ':' || coalesce(g.user_id = pg_temp.uid('parent'), false) || ':' || g.access_restricted
                              from public.students s join public.student_guardians g on g.student_id = s.id$$),
          expected, 'student_guardians: ' || who || ' ' || why)
from (values
  ('cm', 'Maya:false:true,Maya:true:false', 'sees both family members of Maya, the restricted one included'),
  ('parent', 'Maya:false:true,Maya:true:false', 'sees the family of their own child'),
  ('exparent', '', 'sees no family row, not even their own'),
  ('para', '', 'sees none without a team'),
  ('boss', '', 'sees none as an administrator')
) t(who, expected, why);

select is(pg_temp.seen(who, $$select scope from public.student_team where student_id = pg_temp.made('maya')$$),
          expected, 'student_team: ' || who || ' ' || why)
from (values
  ('teacher', 'accommodations,full,services', 'reads the team of a student they see'),
  ('parent', 'accommodations,full,services', 'a family member reads their child''s team'),
  ('para', '', 'nothing of a student they do not see'),
  ('exparent', '', 'nothing once restricted')
) t(who, expected, why);

select is(pg_temp.seen(who, 'select name from public.classes'), expected, 'classes: ' || who || ' ' || why)
from (values
  ('para', 'Art,Room 12', 'staff read every class of the workspace'),
  ('boss', 'Art,Room 12', 'administrators too'),
  ('parent', 'Art,Room 12', 'a family member the classes of their child'),
  ('exparent', '', 'none once restricted'),
  ('outsider', '', 'none of another workspace')
) t(who, expected, why);

select is(pg_temp.seen(who, $$select c.name || ':' || count(e.student_id) from public.classes c
                              left join public.class_enrollments e on e.class_id = c.id group by c.name$$),
          expected, 'class_enrollments: ' || who || ' ' || why)
from (values
  ('coord', 'Art:1,Room 12:2', 'counts every enrolment'),
  ('cm', 'Art:1,Room 12:2', 'counts the enrolments of the class they teach, and their students'' others'),
  ('teacher', 'Art:1,Room 12:1', 'counts their class and their own student''s enrolments'),
  ('para', 'Art:0,Room 12:0', 'counts none')
) t(who, expected, why);

-- student_scope: what later features key on.
select is(pg_temp.seen(who, $$select coalesce(public.student_scope(pg_temp.made('maya')), 'none')$$), expected,
          'student_scope of Maya for ' || who)
from (values ('coord', 'full'), ('cm', 'full'), ('provider', 'services'), ('teacher', 'accommodations'),
             ('para', 'none'), ('parent', 'none'), ('boss', 'none'), ('outsider', 'none')) t(who, expected);

-- Restricting a family member: the four roles allowed to restrict, limited to the students they
-- see (administrators see none), only the one column, and never one's own row.
select is(pg_temp.attempt(who, format($$update public.student_guardians set access_restricted = true
                                        where user_id = %L$$, pg_temp.uid('parent'))),
          expected, 'restrict: ' || who || ' ' || why)
from (values
  ('cm', 'ok 1', 'restricts'),
  ('coord', 'ok 1', 'restricts'),
  ('provider', 'ok 0', 'may not restrict'),
  ('teacher', 'ok 0', 'may not restrict'),
  ('boss', 'ok 0', 'sees no student to restrict'),
  ('parent', 'ok 0', 'cannot restrict themself'),
  ('outsider', 'ok 0', 'sees nothing')
) t(who, expected, why);
select is(pg_temp.attempt('exparent', format($$update public.student_guardians set access_restricted = false
                                               where user_id = %L$$, pg_temp.uid('exparent'))),
          'ok 0', 'restrict: a restricted family member cannot lift their own restriction');
select is(pg_temp.attempt('cm', $$update public.student_guardians set relationship = 'aunt'$$),
          '42501 permission denied for table student_guardians', 'restrict: no other column can be changed');

-- Adding a colleague to a team.
select is(pg_temp.attempt(who, format($$insert into public.student_team (student_id, user_id, scope) values (%L, %L, %L)$$,
                                      pg_temp.made(student), pg_temp.uid(member), scope)),
          expected, 'student_team insert: ' || why)
from (values
  ('cm', 'maya', 'para', 'accommodations', 'ok 1', 'a full-access member adds active staff'),
  ('coord', 'maya', 'para', 'services', 'ok 1', 'a coordinator off the team adds staff'),
  ('provider', 'maya', 'para', 'accommodations', '42501 new row violates row-level security policy for table "student_team"', 'a services member may not add'),
  ('teacher', 'maya', 'para', 'accommodations', '42501 new row violates row-level security policy for table "student_team"', 'an accommodations member may not add'),
  ('parent', 'maya', 'para', 'accommodations', '42501 new row violates row-level security policy for table "student_team"', 'a family member may not add'),
  ('boss', 'maya', 'para', 'accommodations', '42501 new row violates row-level security policy for table "student_team"', 'an administrator may not add'),
  ('cm', 'zoe', 'para', 'accommodations', '42501 new row violates row-level security policy for table "student_team"', 'not to a student one is not on the team of'),
  ('cm', 'maya', 'parent', 'accommodations', '42501 new row violates row-level security policy for table "student_team"', 'a family member cannot join a team'),
  ('cm', 'maya', 'outsider', 'accommodations', '42501 new row violates row-level security policy for table "student_team"', 'nobody from another workspace'),
  ('cm', 'maya', 'para', 'everything', '23514 new row for relation "student_team" violates check constraint "student_team_scope_check"', 'only the team scopes'),
  ('cm', 'maya', 'provider', 'full', '23505 duplicate key value violates unique constraint "student_team_pkey"', 'nobody twice')
) t(who, student, member, scope, expected, why);
select is(pg_temp.attempt('cm', format($$insert into public.student_team (student_id, user_id, scope, added_by) values (%L, %L, 'full', %L)$$,
                                       pg_temp.made('maya'), pg_temp.uid('para'), pg_temp.uid('coord'))),
          '42501 permission denied for table student_team', 'student_team insert: who added a member is not the caller''s to say');

-- Taking a student out of a class: its staff, and coordinators.
select is(pg_temp.attempt(who, format($$delete from public.class_enrollments where class_id = %L and student_id = %L$$,
                                      pg_temp.made('art'), pg_temp.made('maya'))),
          expected, 'class_enrollments delete: ' || who || ' ' || why)
from (values
  ('teacher', 'ok 1', 'teaches Art'),
  ('coord', 'ok 1', 'has full access to every student'),
  ('cm', 'ok 0', 'does not teach Art, even with full access'),
  ('provider', 'ok 0', 'does not teach it'),
  ('parent', 'ok 0', 'is family')
) t(who, expected, why);

-- Students, classes and their staff are written only by the procedures.
select is(pg_temp.attempt('cm', statement), expected, 'direct writes: ' || why)
from (values
  ($$update public.students set first_name = 'X'$$, '42501 permission denied for table students', 'no student update'),
  ($$insert into public.students (org_id, first_name, last_name) select org_id, 'A', 'B' from public.students limit 1$$,
   '42501 permission denied for table students', 'no student insert'),
  ($$insert into public.classes (org_id, name, school_year) select org_id, 'A', '2026-2027' from public.classes limit 1$$,
   '42501 permission denied for table classes', 'no class insert'),
  ($$delete from public.student_guardians$$, '42501 permission denied for table student_guardians', 'no family removal')
) t(statement, expected, why);

set local role anon;
select throws_ok(format('select %s', what), '42501', null, 'anonymous callers: ' || why)
from (values
  ('* from public.students', 'read no students'),
  ('* from public.student_guardians', 'read no families'),
  ('public.student_scope(gen_random_uuid())', 'cannot call the helpers'),
  ($$public.add_student(gen_random_uuid(), 'A', 'B')$$, 'cannot call the procedures')
) t(what, why);
reset role;

-- Two-step: a workspace that requires it hides its students from staff at one step only;
-- families are not asked for a second step.
update public.organizations set require_staff_mfa = true where id = pg_temp.made('oak');
select is(pg_temp.seen(who, 'select first_name from public.students', aal), expected, 'two-step: ' || why)
from (values
  ('coord', 'aal1', '', 'a coordinator at one step sees no student'),
  ('coord', 'aal2', 'Leo,Maya,Zoe', 'after the second step every student'),
  ('parent', 'aal1', 'Maya', 'a family member at one step still sees their child')
) t(who, aal, expected, why);
update public.organizations set require_staff_mfa = false where id = pg_temp.made('oak');

-- Removed students: off every roster and away from the family; roster managers who could see
-- them still read them, to restore them.
select pg_temp.act_as('cm');
select public.set_student_archived(pg_temp.made('maya'), true);
select pg_temp.as_system();
select is(pg_temp.seen(who, 'select first_name from public.students where archived_at is not null'), expected,
          'removed students: ' || who || ' ' || why)
from (values
  ('cm', 'Maya', 'manages the roster and is on the team'),
  ('coord', 'Maya', 'manages the roster'),
  ('teacher', '', 'on the team but does not manage the roster'),
  ('parent', '', 'a family loses access')
) t(who, expected, why);
select is(pg_temp.seen('teacher', 'select class_id from public.class_enrollments'), '',
          'removed students: their enrolments are no longer read');

update public.organizations set require_staff_mfa = true where id = pg_temp.made('oak');
select is(pg_temp.attempt('cm', format('select public.set_student_archived(%L, false)', pg_temp.made('maya'))),
          '42501 This student is not available.', 'two-step: a case manager at one step cannot restore a student');

select * from finish();
rollback;
