-- Whose name and membership each person reads: staff their workspace's members, a family member
-- themself, the staff and the other family of their own child, and no other family, in a school
-- and across the schools of a district.
begin;
\ir fixtures/people.sql
\ir fixtures/roster.sql
select plan(66);

select is(pg_temp.seen(who, 'select full_name from public.profiles'), expected, 'profiles: ' || who || ' reads ' || why)
from (values
  ('boss', 'Boss,Cm,Coord,Exparent,Para,Parent,Provider,Teacher,Zoedad', 'every member of the school'),
  ('coord', 'Boss,Cm,Coord,Exparent,Para,Parent,Provider,Teacher,Zoedad', 'every member of the school'),
  ('cm', 'Boss,Cm,Coord,Exparent,Para,Parent,Provider,Teacher,Zoedad', 'every member of the school'),
  ('provider', 'Boss,Cm,Coord,Exparent,Para,Parent,Provider,Teacher,Zoedad', 'every member of the school'),
  ('teacher', 'Boss,Cm,Coord,Exparent,Para,Parent,Provider,Teacher,Zoedad', 'every member of the school'),
  ('para', 'Boss,Cm,Coord,Exparent,Para,Parent,Provider,Teacher,Zoedad', 'every member of the school'),
  ('parent', 'Boss,Cm,Coord,Exparent,Para,Parent,Provider,Teacher', 'the staff and their child''s other family member, not the family of a classmate'),
  ('zoedad', 'Boss,Cm,Coord,Para,Provider,Teacher,Zoedad', 'the staff, not the families of the same class'),
  ('exparent', 'Boss,Cm,Coord,Exparent,Para,Provider,Teacher', 'the staff, and no family once restricted'),
  ('outsider', 'Outsider', 'only themself'),
  ('elmboss', 'Elimom,Elmboss,Elmcm,Gusdad', 'every member of the district'),
  ('elmcm', 'Elimom,Elmboss,Elmcm,Gusdad', 'every member of the district'),
  ('elimom', 'Elimom,Elmboss,Elmcm', 'the district''s staff, not the family of the other school'),
  ('gusdad', 'Elmboss,Elmcm,Gusdad', 'the district''s staff, not the family of the other school')
) t(who, expected, why);

select is(pg_temp.seen(who, $$select p.who || ':' || m.role from public.memberships m join people p on p.id = m.user_id$$),
          expected, 'memberships: ' || who || ' reads ' || why)
from (values
  ('coord', 'boss:district_admin,cm:case_manager,coord:sped_coordinator,exparent:guardian,para:para,parent:guardian,provider:service_provider,teacher:gen_ed_teacher,zoedad:guardian',
   'every membership of the school'),
  ('para', 'boss:district_admin,cm:case_manager,coord:sped_coordinator,exparent:guardian,para:para,parent:guardian,provider:service_provider,teacher:gen_ed_teacher,zoedad:guardian',
   'every membership of the school'),
  ('parent', 'boss:district_admin,cm:case_manager,coord:sped_coordinator,para:para,parent:guardian,provider:service_provider,teacher:gen_ed_teacher',
   'their own and the staff''s, no family member''s'),
  ('exparent', 'boss:district_admin,cm:case_manager,coord:sped_coordinator,exparent:guardian,para:para,provider:service_provider,teacher:gen_ed_teacher',
   'their own and the staff''s'),
  ('outsider', 'outsider:case_manager', 'only their own'),
  ('elmboss', 'elimom:guardian,elmboss:district_admin,elmcm:case_manager,gusdad:guardian', 'every membership of the district'),
  ('elimom', 'elimom:guardian,elmboss:district_admin,elmcm:case_manager', 'their own and the staff''s'),
  ('gusdad', 'elmboss:district_admin,elmcm:case_manager,gusdad:guardian', 'their own and the staff''s')
) t(who, expected, why);

-- The names the student screens embed still resolve for the people who see those rows: the
-- family card, the team card and the roster's family members.
select is(pg_temp.seen(who, query), expected, 'embeds: ' || who || ' ' || why)
from (values
  ('parent', $$select p.full_name from public.student_guardians g join public.profiles p on p.id = g.user_id
              where g.student_id = pg_temp.made('maya')$$, 'Exparent,Parent', 'names their child''s family'),
  ('parent', $$select p.full_name from public.student_team t join public.profiles p on p.id = t.user_id
              where t.student_id = pg_temp.made('maya')$$, 'Cm,Provider,Teacher', 'names their child''s team'),
  ('cm', $$select s.first_name || ':' || p.full_name from public.students s
          join public.student_guardians g on g.student_id = s.id join public.profiles p on p.id = g.user_id$$,
   'Maya:Exparent,Maya:Parent', 'names the families on the roster'),
  ('coord', $$select s.first_name || ':' || p.full_name from public.students s
             join public.student_guardians g on g.student_id = s.id join public.profiles p on p.id = g.user_id$$,
   'Maya:Exparent,Maya:Parent,Zoe:Zoedad', 'names every family of the roster'),
  ('teacher', $$select p.full_name from public.student_team t join public.profiles p on p.id = t.user_id
               where t.student_id = pg_temp.made('maya')$$, 'Cm,Provider,Teacher', 'names the team of a student they see'),
  ('elmcm', $$select s.first_name || ':' || p.full_name from public.students s
             join public.student_guardians g on g.student_id = s.id join public.profiles p on p.id = g.user_id$$,
   'Eli:Elimom,Gus:Gusdad', 'names the families of both schools')
) t(who, query, expected, why);

-- The rule follows the child: once a family member's access is restricted, or the child is
-- removed from the roster, the other family's name is no longer theirs to read.
select pg_temp.as_system();
update public.student_guardians set access_restricted = true where user_id = pg_temp.uid('parent');
select is(pg_temp.seen('parent', 'select full_name from public.profiles where id = pg_temp.uid(''exparent'')'), '',
  'profiles: a family member restricted from their child no longer reads the other family member');
update public.student_guardians set access_restricted = false where user_id = pg_temp.uid('parent');
update public.students set archived_at = now() where id = pg_temp.made('maya');
select is(pg_temp.seen('parent', 'select full_name from public.profiles where id = pg_temp.uid(''exparent'')'), '',
  'profiles: nor once the child is removed from the roster');
update public.students set archived_at = null where id = pg_temp.made('maya');

-- A suspended member is nobody's to read, and a suspended reader reads only themself.
update public.memberships set status = 'suspended' where user_id = pg_temp.uid('teacher');
select is(pg_temp.seen('parent', 'select full_name from public.profiles where full_name = ''Teacher'''), '',
  'profiles: a suspended member''s name is not shared');
select is(pg_temp.seen('teacher', 'select full_name from public.profiles'), 'Teacher',
  'profiles: a suspended member reads only their own name');
update public.memberships set status = 'active' where user_id = pg_temp.uid('teacher');

-- Staff of a workspace that requires two-step sign-in read the others only after the second step.
update public.organizations set require_staff_mfa = true where id = pg_temp.made('oak');
select is(pg_temp.seen('cm', 'select count(*) from public.profiles', 'aal1'), '1',
  'profiles: staff of a two-step workspace at one step read only themself');
select is(pg_temp.seen('cm', 'select count(*) from public.memberships', 'aal1'), '1',
  'memberships: and only their own membership');
select is(pg_temp.seen('cm', 'select count(*) from public.profiles', 'aal2'), '9',
  'profiles: after the second step every member');
select is(pg_temp.seen('parent', 'select count(*) from public.profiles', 'aal1'), '8',
  'profiles: families are not held to the staff two-step rule');

-- The profiles policy decides as can_see_member, the rule it is built on, for every reader and
-- every person, at either sign-in step (Oak still asks staff for the second one here).
create function pg_temp.profiles_differ(who text, aal text) returns text
language sql as $$
  select pg_temp.seen(who, $q$
    select p.who from people p
    where exists (select 1 from public.profiles x where x.id = p.id)
          <> (p.id = (select auth.uid()) or public.can_see_member(p.id)) $q$, aal)
$$;
select is(pg_temp.profiles_differ(who, aal), '', 'profiles as the rule: ' || who || ' at ' || aal)
from people, unnest(array['aal1', 'aal2']) aal;

set local role anon;
select throws_ok('select 1 from public.profiles', '42501', null, 'profiles: anonymous callers read none');
select throws_ok('select 1 from public.memberships', '42501', null, 'memberships: anonymous callers read none');
reset role;

select * from finish();
rollback;
