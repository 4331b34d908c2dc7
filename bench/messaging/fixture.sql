-- A case manager in 200 conversations with one family member, 100 messages each (20,000),
-- alternating senders a minute apart; psql variables cm and parent name the two users.
insert into public.organizations (id, kind, name) values ('00000000-0000-0000-0000-0000000000bb', 'school', 'Bench School');
insert into public.memberships (org_id, user_id, role) values
  ('00000000-0000-0000-0000-0000000000bb', :'cm', 'case_manager'),
  ('00000000-0000-0000-0000-0000000000bb', :'parent', 'guardian');
insert into public.students (id, org_id, first_name, last_name)
values ('00000000-0000-0000-0000-0000000000cc', '00000000-0000-0000-0000-0000000000bb', 'Maya', 'Ruiz');
insert into public.student_team (student_id, user_id, scope) values ('00000000-0000-0000-0000-0000000000cc', :'cm', 'full');
insert into public.student_guardians (student_id, user_id) values ('00000000-0000-0000-0000-0000000000cc', :'parent');
insert into public.conversations (org_id, kind, student_id, created_by, last_message_at)
select '00000000-0000-0000-0000-0000000000bb', 'family', '00000000-0000-0000-0000-0000000000cc', :'cm',
       now() - make_interval(mins => n)
from generate_series(1, 200) n;
insert into public.conversation_members (conversation_id, user_id)
select c.id, u from public.conversations c, unnest(array[:'cm', :'parent']::uuid[]) u;
insert into public.messages (conversation_id, org_id, sender_id, body, source_language, created_at)
select c.id, c.org_id, case when n % 2 = 0 then :'cm'::uuid else :'parent'::uuid end,
       'Message ' || n || ' about the day.', 'en', c.last_message_at - make_interval(mins => 100 - n)
from public.conversations c, generate_series(1, 100) n;
analyze;
