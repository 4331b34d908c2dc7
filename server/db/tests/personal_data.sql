-- The personal-data export holds everything about the caller and nothing of anyone else; the
-- deletion routine refuses what it must, removes the account everywhere and is unreachable from
-- the API; and the catalogue names every person column no section declares.
begin;
\ir fixtures/people.sql
\ir fixtures/roster.sql
\ir fixtures/district_admins.sql
select * from no_plan();

-- A conversation about Maya: cm writes to provider and parent; the parent answers protected.
select pg_temp.act_as('cm');
insert into made values ('talk', public.start_conversation(pg_temp.made('oak'),
    array[pg_temp.uid('provider'), pg_temp.uid('parent')], pg_temp.made('maya')));
select public.send_message(pg_temp.made('talk'), 'Hello from the case manager');
select pg_temp.act_as('parent');
select public.send_message(pg_temp.made('talk'), 'Our private note', 'medical');
select pg_temp.act_as('cm');
select public.send_message(pg_temp.made('talk'), 'A protected answer', 'iep');
select pg_temp.as_system();

-- Export.
select pg_temp.act_as('parent');
create temporary table exports (who text primary key, data jsonb);
grant all on exports to authenticated;
insert into exports values ('parent', public.export_my_data());
select pg_temp.act_as('exparent');
insert into exports values ('exparent', public.export_my_data());
select pg_temp.act_as('pausedcm');
insert into exports values ('pausedcm', public.export_my_data());
select pg_temp.act_as('cm');
insert into exports values ('cm', public.export_my_data());
select pg_temp.as_system();

select is((select data #>> '{account,email}' from exports where who = 'parent'), 'parent@home.example',
  'export: the account''s address');
select is((select data #>> '{family,0,child,first_name}' from exports where who = 'parent'), 'Maya',
  'export: the child of a family link');
select is((select data #> '{family,0,child}' from exports where who = 'exparent'), 'null'::jsonb,
  'export: a restricted link without the child');
select is((select jsonb_agg(m -> 'text' order by m ->> 'sent_at') from exports,
           jsonb_array_elements(data #> '{messages,0,messages}') m where who = 'parent'),
  '["Hello from the case manager", "Our private note", null]'::jsonb,
  'export: messages as the user reads them, their own protected one with its text, others'' without');
select ok((select data::text not like '%cm@oak.example%' and data::text not like '%provider%'
                  and data::text not like '%exparent%' and data::text not like '%Zoe%' from exports where who = 'parent'),
  'export: no one else''s address, name or child');
select results_eq($$ select data #>> '{workspaces,memberships,0,status}', jsonb_array_length(data #> '{messages}'),
                            jsonb_array_length(data #> '{teaching,classes_taught}') from exports where who = 'pausedcm' $$,
  $$ values ('suspended'::text, 0, 0) $$, 'export: a paused membership gives only itself');
select ok((select jsonb_array_length(data #> '{teaching,classes_taught}') = 1
                  and jsonb_array_length(data #> '{invites,made}') = 2
                  and data::text not like '%' || (select code from codes where what = 'maya_1') || '%'
           from exports where who = 'cm'), 'export: classes taught and invites made, without their codes');
select is((select count(*)::int from public.audit_log where action = 'export' and entity_type = 'account'
           and actor_id = pg_temp.uid('parent') and org_id = pg_temp.made('oak')), 1,
  'export: logged in the user''s workspace, by id');

-- Deletion: unreachable through the API, refusals change nothing.
grant select on people, made to service_role;
select is(left(pg_temp.attempt('cm', format('select app_private.delete_account(%L, %L)', pg_temp.uid('cm'), gen_random_uuid())), 5),
  '42501', 'delete: the routine is not callable by a signed-in user');
set local role service_role;
select throws_ok(format('select app_private.delete_account(%L, %L)', pg_temp.uid('cm'), gen_random_uuid()), '42501', null,
  'delete: refused without a live session of the account');
reset role;
create temporary table live_sessions as
  with made_sessions as (insert into auth.sessions (user_id, aal) select id, 'aal1' from people returning id, user_id)
  select * from made_sessions;
grant select on live_sessions to service_role;
create function pg_temp.session_of(who text) returns uuid
language sql as $$ select s.id from live_sessions s where s.user_id = pg_temp.uid(who) $$;
set local role service_role;
select throws_ok(format('select app_private.delete_account(%L, %L)', pg_temp.uid('northadmin'), pg_temp.session_of('northadmin')),
  '42501', null, 'delete: refused below the second step when a factor exists');
select throws_ok(format('select app_private.delete_account(%L, %L)', pg_temp.uid('elmboss'), pg_temp.session_of('elmboss')),
  'P0001', null, 'delete: refused for the last district admin of a workspace with other members');
reset role;
select is((select count(*)::int from auth.users where id in (pg_temp.uid('northadmin'), pg_temp.uid('elmboss'))), 2,
  'delete: refusals keep the accounts');

-- The classroom's teacher goes, with their classroom and its students.
set local role service_role;
select lives_ok(format('select app_private.delete_account(%L, %L)', pg_temp.uid('outsider'), pg_temp.session_of('outsider')),
  'delete: a classroom teacher''s account');
reset role;
select results_eq(format($$ select (select count(*)::int from public.organizations where id = %L),
                                   (select count(*)::int from public.students where id = %L) $$,
                         pg_temp.made('pine'), pg_temp.made('pia')),
  $$ values (0, 0) $$, 'delete: the classroom where they were the only staff goes, students too');

-- The case manager goes; their messages stay without the name, and nothing holds their id.
set local role service_role;
select lives_ok(format('select app_private.delete_account(%L, %L)', pg_temp.uid('cm'), pg_temp.session_of('cm')),
  'delete: a case manager''s account');
reset role;
select is((select count(*)::int from public.messages where conversation_id = pg_temp.made('talk') and sender_id is null), 2,
  'delete: their messages stay, without the sender');
select is(
  (select string_agg(t, ', ' order by t) from (
     select format('%I.%I', n.nspname, c.relname) as t
     from pg_class c join pg_namespace n on n.oid = c.relnamespace
     where n.nspname in ('public', 'auth', 'storage', 'app_private') and c.relkind = 'r' and c.relname <> 'audit_log'
       and (xpath('/row/c/text()', query_to_xml(format(
              'select count(*) as c from %I.%I t where t::text like %L or t::text ilike %L',
              n.nspname, c.relname, '%' || pg_temp.uid('cm') || '%', '%cm@oak.example%'), false, true, '')))[1]::text::int > 0
  ) found),
  null, 'delete: no table holds the id or address of the deleted account (the activity log apart)');
select ok((select count(*) from public.audit_log where action = 'delete' and entity_type = 'account'
           and actor_id = pg_temp.uid('cm') and org_id = pg_temp.made('oak')) = 1,
  'delete: logged in the workspace, by id');

-- The catalogue: every column that names a person is declared, and every section is fit.
select is(
  (select string_agg(format('%s.%s', c.oid::regclass, a.attname), ', ' order by 1)
   from pg_class c
   join pg_namespace n on n.oid = c.relnamespace and n.nspname = 'public'
   join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
   where c.relkind in ('r', 'p')
     and (exists (select 1 from pg_constraint f
                  where f.conrelid = c.oid and f.contype = 'f' and a.attnum = any (f.conkey)
                    and f.confrelid in ('auth.users'::regclass, 'public.profiles'::regclass))
          or (a.atttypid = 'uuid'::regtype
              and a.attname ~ '(^user_id$|_by$|^actor_id$|^owner_id$|^sender_id$|^author_id$|^buyer_id$|^seller_id$|^recipient_id$)'))
     and not exists (select 1 from app_private.personal_data_columns d
                     where d.table_name = c.oid and d.column_name = a.attname)),
  null, 'catalogue: every column naming a person is declared for export and deletion (listed: the ones missing)');
select is(
  (select string_agg(s.name, ', ' order by s.name)
   from app_private.personal_data_sections s
   where s.export_fn is null
      or not exists (select 1 from pg_proc p where p.oid = s.export_fn
                     and oidvectortypes(p.proargtypes) = 'uuid' and p.prorettype = 'jsonb'::regtype and p.prosecdef)
      or (s.delete_fn is not null and not exists (
            select 1 from pg_proc p where p.oid = s.delete_fn
              and oidvectortypes(p.proargtypes) = 'uuid' and p.prorettype = 'void'::regtype and p.prosecdef))
      or exists (select 1 from unnest(array[s.export_fn, s.delete_fn]) f, unnest(array['anon', 'authenticated', 'service_role']) r
                 where f is not null and has_function_privilege(r, f, 'execute'))),
  null, 'catalogue: each section exports, deletes with the right signatures, and no API role can call them');
select is(
  (select string_agg(format('%s.%s', d.table_name, d.column_name), ', ')
   from app_private.personal_data_columns d
   where not exists (select 1 from pg_attribute a where a.attrelid = d.table_name and a.attname = d.column_name
                     and not a.attisdropped)),
  null, 'catalogue: every declared column exists');

select * from finish();
rollback;
