-- Administration: who may read the overview and the staff list, change staff, schools, retention
-- and e-mail domains, invite staff and cancel invites; pausing takes effect at once.
begin;
\ir fixtures/people.sql
\ir fixtures/roster.sql
\ir fixtures/district_admins.sql
select * from no_plan();

-- Each case: as whom, at which two-step level, which statement, and how the answer starts.
create temporary table cases (n serial, who text, aal text, statement text, expect text, why text);
create function pg_temp.check_cases() returns setof text
language plpgsql as $$
declare
    c record;
begin
    for c in select * from cases order by n loop
        return next is(left(pg_temp.attempt(c.who, c.statement, c.aal), length(c.expect)), c.expect, c.why);
    end loop;
    delete from cases;
end
$$;

insert into made values ('sheet_invite', null);
select pg_temp.act_as('elmboss');
insert into public.invites (org_id, role, school_id, email)
values (pg_temp.made('elm'), 'para', pg_temp.made('elm_south'), 'new.para@elm.example'),
       (pg_temp.made('elm'), 'para', pg_temp.made('elm_north'), 'other.para@elm.example');
select pg_temp.as_system();
insert into made select 'invite_' || split_part(split_part(email, '@', 1), '.', 1), id from public.invites where email like '%.para@elm.example';

-- Reading the overview and the staff list.
insert into cases (who, aal, statement, expect, why) values
  ('elmboss', 'aal1', format('select * from public.admin_overview(%L)', pg_temp.made('elm')), 'ok 3', 'overview: the district administrator'),
  ('northadmin', 'aal1', format('select * from public.admin_overview(%L)', pg_temp.made('elm')), 'ok 3', 'overview: a school administrator'),
  ('elmcm', 'aal1', format('select * from public.admin_overview(%L)', pg_temp.made('elm')), '42501', 'overview: a case manager is refused'),
  ('elimom', 'aal1', format('select * from public.admin_overview(%L)', pg_temp.made('elm')), '42501', 'overview: a family member is refused'),
  ('boss', 'aal1', format('select * from public.admin_overview(%L)', pg_temp.made('elm')), '42501', 'overview: another workspace''s administrator is refused'),
  ('elmboss', 'aal1', format('select * from public.list_org_staff(%L)', pg_temp.made('elm')), 'ok 7', 'staff list: every staff member, the paused one included'),
  ('southadmin', 'aal1', format('select * from public.list_org_staff(%L)', pg_temp.made('elm')), 'ok 7', 'staff list: a school administrator'),
  ('elmcm', 'aal1', format('select * from public.list_org_staff(%L)', pg_temp.made('elm')), '42501', 'staff list: a case manager is refused'),
  ('pausedcm', 'aal1', format('select * from public.list_org_staff(%L)', pg_temp.made('elm')), '42501', 'staff list: a paused member is refused'),
  ('parent', 'aal1', format('select * from public.list_org_staff(%L)', pg_temp.made('oak')), '42501', 'staff list: a family member is refused');
select pg_temp.check_cases();

select pg_temp.act_as('elmboss');
select results_eq(
  format($$ select coalesce(school_name, '-'), staff, staff_with_mfa, classes, students, pending_invites
            from public.admin_overview(%L) $$, pg_temp.made('elm')),
  $$ values ('Elm North', 3, 1, 2, 2, 1), ('Elm South', 2, 0, 0, 0, 1), ('Not assigned to a school', 1, 0, 0, 0, 0) $$,
  'overview: active staff per school, classes toward their creator''s school, students toward their class''s, each once');
select results_eq(
  format($$ select email, status, mfa_enabled from public.list_org_staff(%L) where email like 'p%%' or email like 'northa%%' $$,
         pg_temp.made('elm')),
  $$ values ('northadmin@elm.example'::text, 'active'::text, true), ('pausedcm@elm.example', 'suspended', false) $$,
  'staff list: addresses, access and the second step from the accounts');
select pg_temp.act_as('boss');
select is((select count(*)::int from public.admin_overview(pg_temp.made('oak')) where school_id is not null), 1,
  'overview: a single-school workspace has its one school');
select pg_temp.as_system();
update public.organizations set require_staff_mfa = true where id = pg_temp.made('oak');
insert into cases (who, aal, statement, expect, why) values
  ('boss', 'aal1', format('select * from public.admin_overview(%L)', pg_temp.made('oak')), '42501', 'overview: refused below the second step where it is required'),
  ('boss', 'aal2', format('select * from public.admin_overview(%L)', pg_temp.made('oak')), 'ok', 'overview: given after the second step');
select pg_temp.check_cases();
update public.organizations set require_staff_mfa = false where id = pg_temp.made('oak');
grant select on made to anon;
set local role anon;
select throws_ok(format('select * from public.admin_overview(%L)', pg_temp.made('elm')), '42501', null, 'overview: anonymous callers are refused');
select throws_ok(format('select public.export_my_data()'), '42501', null, 'export: anonymous callers are refused');
reset role;

-- Changing staff memberships.
create function pg_temp.change(who text, membership text, role text, school text, status text default 'active')
returns text language sql as $$
  select format('select public.update_staff_membership(%L, %L, %L, %L)', pg_temp.made(membership), role,
                pg_temp.made(school), status)
$$;
insert into cases (who, aal, statement, expect, why) values
  ('elmboss', 'aal1', pg_temp.change('elmboss', 'm_elmcm', 'para', 'elm_south'), 'ok', 'update: a district administrator changes anyone else'),
  ('elmboss', 'aal1', pg_temp.change('elmboss', 'm_southadmin', 'district_admin', null), 'ok', 'update: and grants admin roles'),
  ('elmboss', 'aal1', pg_temp.change('elmboss', 'm_elmboss', 'para', null), '42501', 'update: never one''s own row'),
  ('elmboss', 'aal1', pg_temp.change('elmboss', 'm_elmcm', 'school_admin', null), '22023', 'update: a school admin needs a school'),
  ('elmboss', 'aal1', pg_temp.change('elmboss', 'm_elmcm', 'guardian', null), '22023', 'update: staff roles only'),
  ('elmboss', 'aal1', pg_temp.change('elmboss', 'm_elmcm', 'para', null, 'gone'), '22023', 'update: active or suspended only'),
  ('elmboss', 'aal1', format('select public.update_staff_membership(%L, %L, %L, %L)', pg_temp.made('m_elmcm'), 'para', pg_temp.made('oak'), 'active'), '22023', 'update: a school of another workspace is refused'),
  ('elmboss', 'aal1', format('select public.update_staff_membership(m.id, %L, null, %L) from public.memberships m where m.user_id = %L', 'para', 'active', pg_temp.uid('elimom')), 'P0002', 'update: a family member''s row is not staff'),
  ('northadmin', 'aal1', pg_temp.change('northadmin', 'm_northteacher', 'para', 'elm_north', 'suspended'), 'ok', 'update: a school administrator changes a teacher of their school'),
  ('northadmin', 'aal1', pg_temp.change('northadmin', 'm_northteacher', 'school_admin', 'elm_north'), '42501', 'update: but grants no admin role'),
  ('northadmin', 'aal1', pg_temp.change('northadmin', 'm_northteacher', 'para', 'elm_south'), '42501', 'update: nor moves them to another school'),
  ('northadmin', 'aal1', pg_temp.change('northadmin', 'm_southteacher', 'para', 'elm_south'), '42501', 'update: nor changes another school''s staff'),
  ('northadmin', 'aal1', pg_temp.change('northadmin', 'm_southadmin', 'para', 'elm_north'), '42501', 'update: nor an administrator'),
  ('elmcm', 'aal1', pg_temp.change('elmcm', 'm_northteacher', 'para', 'elm_north'), '42501', 'update: a case manager is refused'),
  ('boss', 'aal1', pg_temp.change('boss', 'm_elmcm', 'para', 'elm_north'), '42501', 'update: another workspace''s administrator is refused'),
  ('pausedcm', 'aal1', pg_temp.change('pausedcm', 'm_elmcm', 'para', 'elm_north'), '42501', 'update: a paused member is refused');
select pg_temp.check_cases();

-- Pausing takes effect on the member's next request, and restoring gives access back.
select pg_temp.act_as('elmboss');
select public.update_staff_membership(pg_temp.made('m_elmcm'), 'case_manager', pg_temp.made('elm_north'), 'suspended');
select is(pg_temp.seen('elmcm', 'select first_name from public.students'), '', 'paused: the member reads no student');
select is(left(pg_temp.attempt('elmcm', format('select public.create_class(%L, %L, %L)', pg_temp.made('elm'), 'X', '2026-2027')), 5),
  '42501', 'paused: and writes nothing');
select pg_temp.act_as('elmboss');
select public.update_staff_membership(pg_temp.made('m_elmcm'), 'case_manager', pg_temp.made('elm_north'), 'active');
select is(pg_temp.seen('elmcm', 'select first_name from public.students'), 'Eli,Gus', 'restored: the member reads the roster again');
select pg_temp.as_system();

-- Schools.
insert into cases (who, aal, statement, expect, why) values
  ('elmboss', 'aal1', format('insert into public.schools (org_id, name, time_zone) values (%L, %L, %L)', pg_temp.made('elm'), '  Elm West ', 'America/Denver'), 'ok 1', 'schools: a district administrator adds one'),
  ('elmboss', 'aal1', format('insert into public.schools (org_id, name, time_zone) values (%L, %L, %L)', pg_temp.made('elm'), 'Elm West', 'Mars/Base'), '22023', 'schools: an unknown zone is refused'),
  ('elmboss', 'aal1', format('insert into public.schools (org_id, name) values (%L, %L)', pg_temp.made('elm'), ' E '), '22023', 'schools: a name under 2 characters is refused'),
  ('elmboss', 'aal1', format('update public.schools set name = %L, time_zone = %L where id = %L', 'Elm North Campus', 'Pacific/Honolulu', pg_temp.made('elm_north')), 'ok 1', 'schools: and changes one'),
  ('elmboss', 'aal1', format('update public.schools set org_id = %L where id = %L', pg_temp.made('oak'), pg_temp.made('elm_north')), '42501', 'schools: but never moves it to another workspace'),
  ('northadmin', 'aal1', format('insert into public.schools (org_id, name) values (%L, %L)', pg_temp.made('elm'), 'Elm East'), '42501', 'schools: a school administrator adds none'),
  ('northadmin', 'aal1', format('update public.schools set name = %L where id = %L', 'Mine', pg_temp.made('elm_north')), 'ok 0', 'schools: nor changes one'),
  ('elmcm', 'aal1', format('insert into public.schools (org_id, name) values (%L, %L)', pg_temp.made('elm'), 'Elm East'), '42501', 'schools: a case manager adds none'),
  ('boss', 'aal1', format('insert into public.schools (org_id, name) values (%L, %L)', pg_temp.made('elm'), 'Elm East'), '42501', 'schools: another workspace''s administrator adds none');
select pg_temp.check_cases();
select pg_temp.act_as('elmboss');
insert into public.schools (org_id, name, time_zone) values (pg_temp.made('elm'), '  Elm West ', '');
select pg_temp.as_system();
select results_eq($$ select name, time_zone from public.schools where name like 'Elm West%' $$,
  $$ values ('Elm West'::text, 'UTC'::text) $$, 'schools: the name is trimmed and an empty zone takes the workspace''s');
select is((select count(*)::int from public.schools where time_zone is null or time_zone = ''), 0,
  'schools: every school has a zone, the ones from before included');

-- Retention.
-- A value stored before the choices existed.
alter table public.organizations disable trigger organizations_check_retention;
update public.organizations set draft_retention_days = 45 where id = pg_temp.made('elm');
alter table public.organizations enable trigger organizations_check_retention;
insert into cases (who, aal, statement, expect, why) values
  ('elmboss', 'aal1', format('update public.organizations set message_retention_days = 365 where id = %L', pg_temp.made('elm')), 'ok 1', 'retention: the district administrator; an unchanged stored odd value passes'),
  ('elmboss', 'aal1', format('update public.organizations set message_retention_days = 400 where id = %L', pg_temp.made('elm')), '22023', 'retention: a value outside the choices is refused'),
  ('elmboss', 'aal1', format('update public.organizations set draft_retention_days = 45 where id = %L', pg_temp.made('elm')), 'ok 1', 'retention: the stored value may be saved again'),
  ('elmboss', 'aal1', format('update public.organizations set draft_retention_days = 31 where id = %L', pg_temp.made('elm')), '22023', 'retention: another odd draft value is refused'),
  ('elmboss', 'aal1', format('update public.organizations set name = %L where id = %L', 'Renamed', pg_temp.made('elm')), '42501', 'retention: no other column is writable'),
  ('northadmin', 'aal1', format('update public.organizations set message_retention_days = 365 where id = %L', pg_temp.made('elm')), 'ok 0', 'retention: a school administrator of a district changes nothing'),
  ('boss', 'aal1', format('update public.organizations set message_retention_days = 365 where id = %L', pg_temp.made('oak')), 'ok 1', 'retention: the administrator of a school'),
  ('outsider', 'aal1', format('update public.organizations set draft_retention_days = 30 where id = %L', pg_temp.made('pine')), 'ok 1', 'retention: the teacher of a classroom'),
  ('cm', 'aal1', format('update public.organizations set message_retention_days = 365 where id = %L', pg_temp.made('oak')), 'ok 0', 'retention: a case manager of a school changes nothing'),
  ('parent', 'aal1', format('update public.organizations set message_retention_days = 365 where id = %L', pg_temp.made('oak')), 'ok 0', 'retention: a family member changes nothing');
select pg_temp.check_cases();

-- Staff e-mail domains.
insert into cases (who, aal, statement, expect, why) values
  ('elmboss', 'aal1', format('select public.set_org_email_domains(%L, %L)', pg_temp.made('elm'), '{gmail.com}'), '22023', 'domains: a personal provider is refused'),
  ('elmboss', 'aal1', format('select public.set_org_email_domains(%L, %L)', pg_temp.made('elm'), '{"elm example"}'), '22023', 'domains: a malformed name is refused'),
  ('elmboss', 'aal1', format('select public.set_org_email_domains(%L, %L)', pg_temp.made('elm'), (select array_agg('d' || i || '.example') from generate_series(1, 21) i)), '22023', 'domains: more than 20 are refused'),
  ('northadmin', 'aal1', format('select public.set_org_email_domains(%L, %L)', pg_temp.made('elm'), '{elm.example}'), '42501', 'domains: a school administrator is refused'),
  ('outsider', 'aal1', format('select public.set_org_email_domains(%L, %L)', pg_temp.made('pine'), '{pine.example}'), '42501', 'domains: a classroom has none'),
  ('parent', 'aal1', format('select public.set_org_email_domains(%L, %L)', pg_temp.made('oak'), '{oak.example}'), '42501', 'domains: a family member is refused');
select pg_temp.check_cases();
select pg_temp.act_as('elmboss');
select is(public.set_org_email_domains(pg_temp.made('elm'), array[' @Elm.Example ', 'elm.example', '', 'north.elm.example']),
  array['elm.example', 'north.elm.example'], 'domains: lower case, trimmed, without "@", blanks and duplicates');
select pg_temp.as_system();

-- Invites: school administrators stay within their school and roles, cancelling included; a
-- code is revoked at the server's time.
insert into cases (who, aal, statement, expect, why) values
  ('northadmin', 'aal1', format('update public.invites set revoked_at = now() where id = %L', pg_temp.made('invite_new')), 'ok 0', 'cancel: a school administrator cancels no invite of another school'),
  ('northadmin', 'aal1', format('update public.invites set revoked_at = %L where id = %L', '2001-01-01', pg_temp.made('invite_other')), 'ok 1', 'cancel: but one of their own school'),
  ('northadmin', 'aal1', format('insert into public.invites (org_id, role, school_id, email) values (%L, %L, %L, %L)', pg_temp.made('elm'), 'school_admin', pg_temp.made('elm_north'), 'x@elm.example'), '42501', 'invite: a school administrator makes no admin'),
  ('northadmin', 'aal1', format('insert into public.invites (org_id, role, school_id, email) values (%L, %L, %L, %L)', pg_temp.made('elm'), 'para', pg_temp.made('elm_south'), 'x@elm.example'), '42501', 'invite: nor invites to another school'),
  ('elmcm', 'aal1', format('update public.invites set revoked_at = now() where id = %L', pg_temp.made('invite_new')), 'ok 0', 'cancel: a case manager cancels no staff invite');
select pg_temp.check_cases();
select pg_temp.act_as('northadmin');
update public.invites set revoked_at = '2001-01-01' where id = pg_temp.made('invite_other');
select pg_temp.as_system();
select ok((select revoked_at > now() - interval '1 minute' from public.invites where id = pg_temp.made('invite_other')),
  'cancel: the time is the server''s, not the one sent');

-- Inviting by address (the server function's part).
create function pg_temp.invite(p_emails text[], p_role text default 'para', p_school text default 'elm_north')
returns text language sql as $$
  select format('select app_private.invite_staff(%L, %L, %L, %L)', pg_temp.made('elm'), p_emails, p_role, pg_temp.made(p_school))
$$;
insert into cases (who, aal, statement, expect, why) values
  ('elmcm', 'aal1', pg_temp.invite('{a@elm.example}'), '42501', 'invite-staff: a case manager is refused'),
  ('pausedcm', 'aal1', pg_temp.invite('{a@elm.example}'), '42501', 'invite-staff: a paused member is refused'),
  ('northadmin', 'aal1', pg_temp.invite('{a@elm.example}', 'school_admin'), '42501', 'invite-staff: a school administrator grants no admin role'),
  ('northadmin', 'aal1', pg_temp.invite('{a@elm.example}', 'para', 'elm_south'), '42501', 'invite-staff: nor another school'),
  ('elmboss', 'aal1', pg_temp.invite('{a@elm.example}', 'school_admin', null), '22023', 'invite-staff: a school admin needs a school'),
  ('elmboss', 'aal1', pg_temp.invite('{a@elm.example}', 'guardian'), '22023', 'invite-staff: staff roles only'),
  ('elmboss', 'aal1', pg_temp.invite('{" ", ""}'), '22023', 'invite-staff: no address'),
  ('elmboss', 'aal1', pg_temp.invite((select array_agg('p' || i || '@elm.example') from generate_series(1, 201) i)), '22023', 'invite-staff: more than 200'),
  ('elmboss', 'aal1', pg_temp.invite((select array_agg('p' || i || '@elm.example') from generate_series(1, 200) i)), 'ok', 'invite-staff: 200 at once');
select pg_temp.check_cases();
select pg_temp.act_as('elmboss');
select is(
  (select string_agg(r ->> 'email' || ' ' || (r ->> 'status') || ' ' || (r ->> 'code' is not null)::text, '; ')
   from jsonb_array_elements(app_private.invite_staff(pg_temp.made('elm'),
     array['New.Person@ELM.example', 'new.person@elm.example', 'not an address', 'Jo <jo@elm.example>',
           E'cr\r\nlf@elm.example', 'x@gmail.com', 'x@oak.example', 'ELMCM@elm.example', 'pausedcm@elm.example',
           repeat('a', 300) || '@elm.example'],
     'para', pg_temp.made('elm_north')) -> 'results') r),
  'new.person@elm.example invited true; not an address invalid_email false; jo <jo@elm.example> invalid_email false; '
  || E'cr\r\nlf@elm.example invalid_email false; x@gmail.com domain_not_allowed false; x@oak.example domain_not_allowed false; '
  || 'elmcm@elm.example already_member false; pausedcm@elm.example already_member false; '
  || repeat('a', 254) || ' invalid_email false',
  'invite-staff: one result per distinct address in order, each with its status');
select app_private.invite_staff(pg_temp.made('elm'), array['new.person@elm.example'], 'para', pg_temp.made('elm_north'));
select pg_temp.as_system();
select is((select count(*)::int from public.invites where email = 'new.person@elm.example' and revoked_at is null), 1,
  'invite-staff: inviting an address again leaves one live code');

-- Quiet hours on the profile go through the messaging guard.
insert into cases (who, aal, statement, expect, why) values
  ('cm', 'aal1', format('update public.profiles set quiet_hours = %L where id = %L', '{"enabled": true}', pg_temp.uid('cm')), '22023', 'quiet hours: an incomplete object is refused'),
  ('cm', 'aal1', format('update public.profiles set quiet_hours = %L where id = %L',
    '{"enabled": true, "start": "16:00", "end": "07:30", "timeZone": "America/Chicago", "quietDays": [0, 6], "autoReply": "Back tomorrow."}',
    pg_temp.uid('cm')), 'ok 1', 'quiet hours: a whole object is saved'),
  ('cm', 'aal1', format('update public.profiles set quiet_hours = null where id = %L', pg_temp.uid('teacher')), 'ok 0', 'quiet hours: nobody writes another''s');
select pg_temp.check_cases();

-- The activity log records what administrators change, by ids.
select ok((select count(*) from public.audit_log where org_id = pg_temp.made('elm') and entity_type = 'schools') >= 2
          and exists (select 1 from public.audit_log where org_id = pg_temp.made('elm') and entity_type = 'organizations'
                      and metadata -> 'changed' ? 'email_domains')
          and exists (select 1 from public.audit_log where org_id = pg_temp.made('elm') and action = 'revoke'),
  'activity: schools, domains and cancelled invites are logged');

select * from finish();
rollback;
