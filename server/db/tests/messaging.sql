-- Messaging: who reads conversations, members, messages and protected texts; the procedures,
-- allowed and refused; restriction, removal and archive; quiet hours (shape, rule, auto-replies,
-- the desktop channel); translation items; retention; moving a classroom with its conversations.
begin;
\ir fixtures/people.sql
\ir fixtures/roster.sql
select * from no_plan();

-- A conversation about Maya: cm started it with provider and parent. coord, teacher not in it.
select pg_temp.act_as('cm');
insert into made values ('talk', public.start_conversation(pg_temp.made('oak'),
    array[pg_temp.uid('provider'), pg_temp.uid('parent'), pg_temp.uid('parent'), pg_temp.uid('cm')], pg_temp.made('maya')));
insert into made select 'hello', (public.send_message(pg_temp.made('talk'), '  Hello Ana  ')).id;
select pg_temp.act_as('parent');
insert into made select 'reply', (public.send_message(pg_temp.made('talk'), 'Hola', 'iep', true)).id;
select pg_temp.as_system();

select results_eq(
  format($$ select c.kind, c.title, c.student_id, c.last_message_at = (select max(created_at) from public.messages where conversation_id = c.id),
                   (select string_agg(p.who, ',' order by p.who) from public.conversation_members m join people p on p.id = m.user_id where m.conversation_id = c.id)
            from public.conversations c where c.id = %L $$, pg_temp.made('talk')),
  format($$ values ('family', null::text, %L::uuid, true, 'cm,parent,provider') $$, pg_temp.made('maya')),
  'start_conversation: a family conversation, the caller added once, duplicates ignored');
select results_eq(
  format($$ select body, sensitivity, urgent, sender_id = pg_temp.uid('parent'), translations from public.messages where id = %L $$, pg_temp.made('reply')),
  $$ values (null::text, 'iep', true, true, null::jsonb) $$,
  'send_message: a protected message keeps no text in its row');
select is((select body from public.messages where id = pg_temp.made('hello')), 'Hello Ana', 'send_message: the body is trimmed');

-- Who reads what.
select is(pg_temp.seen(who, q), expected, 'read: ' || who || ' ' || why)
from (values
  ('cm', 'select count(*) from public.messages', '2', 'a member reads the messages'),
  ('provider', 'select count(*) from public.conversation_members', '3', 'a member reads the members'),
  ('parent', 'select kind from public.conversations', 'family', 'the family member reads the conversation'),
  ('coord', 'select count(*) from public.messages', '0', 'a coordinator outside it reads nothing'),
  ('teacher', 'select count(*) from public.conversations', '0', 'a team member outside it reads nothing'),
  ('boss', 'select count(*) from public.conversation_members', '0', 'an administrator reads nothing'),
  ('exparent', 'select count(*) from public.messages', '0', 'a restricted guardian reads nothing'),
  ('outsider', 'select count(*) from public.conversations', '0', 'another workspace reads nothing')
) t(who, q, expected, why);
select is(pg_temp.attempt(who, q), expected, 'hidden store: ' || who)
from (values
  ('cm', 'select * from app_private.sensitive_message_texts', '42501 permission denied for table sensitive_message_texts'),
  ('parent', 'select * from app_private.sensitive_message_texts', '42501 permission denied for table sensitive_message_texts')
) t(who, q, expected);
set local role anon;
select throws_ok('select count(*) from public.messages', '42501', null, 'anonymous callers read no messages');
reset role;
select is(pg_temp.attempt(who, q), expected, 'writes: ' || who || ' ' || why)
from (values
  ('cm', format($$update public.messages set body = 'x' where id = %L$$, pg_temp.made('hello')), '42501 permission denied for table messages', 'no direct update'),
  ('cm', format($$insert into public.conversation_members (conversation_id, user_id) values (%L, %L)$$, pg_temp.made('talk'), pg_temp.uid('coord')), '42501 permission denied for table conversation_members', 'no adding members'),
  ('parent', format($$delete from public.conversations where id = %L$$, pg_temp.made('talk')), '42501 permission denied for table conversations', 'no deletes')
) t(who, q, expected, why);

-- Starting conversations: allowed and refused.
select is(pg_temp.attempt(who, format('select public.start_conversation(%L, %L::uuid[], %L)', pg_temp.made('oak'),
                                      (select array_agg(pg_temp.uid(x)) from unnest(members) x), pg_temp.made(student))),
          expected, 'start_conversation: ' || who || ' ' || why)
from (values
  ('parent', array['cm', 'provider'], 'maya', 'ok 1', 'a family member with the team'),
  ('teacher', array['parent'], 'maya', 'ok 1', 'a team member who may message families'),
  ('coord', array['cm', 'teacher'], null, 'ok 1', 'staff among themselves without a student'),
  ('para', array['cm'], null, 'ok 1', 'a para with staff'),
  ('cm', array['exparent'], 'maya', '22023 Everyone in a conversation must be a member of this student''s team or family.', 'a restricted guardian is no candidate'),
  ('cm', array['parent', 'coord'], 'maya', '22023 Everyone in a conversation must be a member of this student''s team or family.', 'a coordinator off the team is no candidate'),
  ('cm', array['parent', 'outsider'], 'maya', '22023 Everyone in a conversation must be a member of this student''s team or family.', 'one bad id refuses all'),
  ('cm', array['boss'], null, '22023 Everyone in a conversation must be a member of this student''s team or family.', 'never an administrator'),
  ('cm', array['parent'], null, '22023 Everyone in a conversation must be a member of this student''s team or family.', 'no family without a student'),
  ('cm', array[]::text[], 'maya', '22023 Choose 1 to 50 people for the conversation.', 'nobody else'),
  ('cm', array['cm'], 'maya', '22023 Choose 1 to 50 people for the conversation.', 'only oneself'),
  ('boss', array['cm'], null, '42501 You cannot start conversations in this workspace.', 'an administrator may not'),
  ('outsider', array['cm'], null, '42501 You cannot start conversations in this workspace.', 'another workspace may not'),
  ('teacher', array['parent'], 'zoe', '42501 You cannot start a conversation about this student.', 'staff who do not see the student'),
  ('exparent', array['cm'], 'maya', '42501 You cannot start a conversation about this student.', 'a restricted guardian may not'),
  ('parent', array['cm'], null, '22023 Choose which child the conversation is about.', 'a family member names the child')
) t(who, members, student, expected, why);
select is(pg_temp.attempt('cm', format('select public.start_conversation(%L, %L::uuid[], %L)', pg_temp.made('oak'),
                                       array(select gen_random_uuid() from generate_series(1, 51)), pg_temp.made('maya'))),
          '22023 Choose 1 to 50 people for the conversation.', 'start_conversation: at most 50 others');
select is(pg_temp.attempt('cm', format($$select public.start_conversation(%L, %L::uuid[], %L, %L)$$, pg_temp.made('oak'),
                                       array[pg_temp.uid('parent')], pg_temp.made('maya'), repeat('t', 121))),
          '22023 The title must be at most 120 characters.', 'start_conversation: a title over 120');
-- A para may not be in a family conversation; a para's conversation with staff is "staff".
insert into public.student_team (student_id, user_id, scope) values (pg_temp.made('maya'), pg_temp.uid('para'), 'accommodations');
select is(pg_temp.attempt('cm', format('select public.start_conversation(%L, %L::uuid[], %L)', pg_temp.made('oak'),
                                       array[pg_temp.uid('parent'), pg_temp.uid('para')], pg_temp.made('maya'))),
          '42501 Paraprofessionals and administrators cannot be in a conversation with a family.',
          'start_conversation: no para with a family');
select pg_temp.act_as('cm');
insert into made values ('staffroom', public.start_conversation(pg_temp.made('oak'), array[pg_temp.uid('teacher'), pg_temp.uid('para')], pg_temp.made('maya'), ' Planning '));
select pg_temp.as_system();
select results_eq(format('select kind, title from public.conversations where id = %L', pg_temp.made('staffroom')),
                  $$ values ('staff', 'Planning') $$, 'start_conversation: only staff makes a staff conversation');

-- Sending: bad input and refusals.
select is(pg_temp.attempt(who, format('select public.send_message(%L, %L, %L, %L)', pg_temp.made(conv), body, sens, urgent)),
          expected, 'send_message: ' || who || ' ' || why)
from (values
  ('cm', 'talk', '   ', 'normal', false, '22023 The message must be 1 to 8000 characters.', 'a blank body'),
  ('cm', 'talk', E'\n\t \r\n', 'normal', false, '22023 The message must be 1 to 8000 characters.', 'line breaks and tabs only'),
  ('cm', 'talk', U&'\00A0\2003\3000\200B', 'normal', false, '22023 The message must be 1 to 8000 characters.',
   'no-break, em, ideographic and zero-width spaces only'),
  ('cm', 'talk', null, 'normal', false, '22023 The message must be 1 to 8000 characters.', 'no body'),
  ('cm', 'talk', repeat('x', 8001), 'normal', false, '22023 The message must be 1 to 8000 characters.', '8001 characters'),
  ('cm', 'talk', repeat('x', 8000), 'normal', false, 'ok 1', '8000 characters'),
  ('cm', 'talk', 'hi', 'secret', false, '22023 The sensitivity must be normal, iep or medical.', 'an unknown sensitivity'),
  ('teacher', 'staffroom', 'hi', 'medical', false, '42501 Your role cannot send protected messages.', 'a teacher may not protect'),
  ('para', 'staffroom', 'hi', 'iep', false, '42501 Your role cannot send protected messages.', 'a para may not protect'),
  ('coord', 'talk', 'hi', 'normal', false, '42501 You cannot write in this conversation.', 'a non-member may not'),
  ('exparent', 'talk', 'hi', 'normal', false, '42501 You cannot write in this conversation.', 'a restricted guardian may not'),
  ('outsider', 'talk', 'hi', 'normal', false, '42501 You cannot write in this conversation.', 'another workspace may not')
) t(who, conv, body, sens, urgent, expected, why);
select is(pg_temp.attempt('cm', format($$select public.send_message(%L, 'hi')$$, gen_random_uuid())),
          '42501 You cannot write in this conversation.', 'send_message: an unknown conversation reads like a foreign one');
select is(pg_temp.attempt('cm', $$select public.send_message('not-a-uuid', 'hi')$$),
          '22P02 invalid input syntax for type uuid: "not-a-uuid"', 'send_message: not a UUID');
select results_eq(
  format($$ select p.who, (select count(*) from public.audit_log a where a.action = x.action and a.entity_type = 'sensitive_message'
                           and a.metadata ->> 'id' = %L and a.actor_id = p.id)
            from people p, (values ('create')) x(action) where p.who = 'parent' $$, pg_temp.made('reply')),
  $$ values ('parent', 1::bigint) $$, 'send_message: a protected send is logged by its sender');
select is((select count(*) from public.audit_log where entity_type = 'sensitive_message' and metadata::text ilike '%hola%'),
          0::bigint, 'the log never holds protected text');

-- Opening protected messages: sender, family with access, full-access staff; not services.
select is(pg_temp.seen(who, format('select body from public.get_sensitive_message(%L)', pg_temp.made('reply'))),
          expected, 'get_sensitive_message: ' || who || ' ' || why)
from (values
  ('parent', 'Hola', 'the sender'),
  ('cm', 'Hola', 'a full-access member'),
  ('provider', '', 'a member with services scope gets nothing'),
  ('coord', '', 'a coordinator outside the conversation gets nothing'),
  ('exparent', '', 'a restricted guardian gets nothing'),
  ('outsider', '', 'another workspace gets nothing')
) t(who, expected, why);
select pg_temp.act_as('cm');
select * from public.get_sensitive_message(pg_temp.made('reply'));
select pg_temp.act_as('provider');
select * from public.get_sensitive_message(pg_temp.made('reply'));
select pg_temp.as_system();
select results_eq(
  format($$ select p.who from public.audit_log a join people p on p.id = a.actor_id
            where a.action = 'read' and a.entity_type = 'sensitive_message' and a.metadata ->> 'id' = %L order by p.who $$, pg_temp.made('reply')),
  $$ values ('cm') $$, 'get_sensitive_message: each answer is logged, refusals are not');

-- Read state: up to the newest message, never backwards, never the clock.
select pg_temp.act_as('provider');
select public.mark_conversation_read(pg_temp.made('talk'));
select pg_temp.as_system();
select is((select last_read_at from public.conversation_members where conversation_id = pg_temp.made('talk') and user_id = pg_temp.uid('provider')),
          (select max(created_at) from public.messages where conversation_id = pg_temp.made('talk')),
          'mark_conversation_read: up to the newest message');
update public.conversation_members set last_read_at = now() + interval '1 day'
where conversation_id = pg_temp.made('talk') and user_id = pg_temp.uid('provider');
select pg_temp.act_as('provider');
select public.mark_conversation_read(pg_temp.made('talk'));
select pg_temp.as_system();
select ok((select last_read_at > now() from public.conversation_members where conversation_id = pg_temp.made('talk') and user_id = pg_temp.uid('provider')),
          'mark_conversation_read: never backwards');
select is(pg_temp.attempt('coord', format('select public.mark_conversation_read(%L)', pg_temp.made('talk'))),
          '42501 You cannot read this conversation.', 'mark_conversation_read: a non-member may not');
select ok((select bool_and(a.created_at < b.created_at) from public.messages a join public.messages b
           on a.conversation_id = b.conversation_id and a.id <> b.id and a.created_at <= b.created_at
           where a.conversation_id = pg_temp.made('talk')), 'send_message: times within a conversation are strictly increasing');

-- Restriction, removal and archive take effect at once, and come back on restore.
update public.student_guardians set access_restricted = true where user_id = pg_temp.uid('parent');
select is(pg_temp.seen('parent', 'select count(*) from public.messages'), '0', 'a guardian restricted mid-conversation loses it at once');
select is(pg_temp.attempt('parent', format($$select public.send_message(%L, 'still there?')$$, pg_temp.made('talk'))),
          '42501 You cannot write in this conversation.', 'and cannot send');
update public.student_guardians set access_restricted = false where user_id = pg_temp.uid('parent');
update public.students set archived_at = now() where id = pg_temp.made('maya');
select is(pg_temp.seen(who, 'select count(*) from public.conversations'), expected, 'archived student: ' || who)
from (values ('cm', '0'), ('parent', '0'), ('provider', '0')) t(who, expected);
update public.students set archived_at = null where id = pg_temp.made('maya');
select is(pg_temp.seen('cm', 'select count(*) from public.conversations'), '2', 'restored student: the conversations come back');

-- Quiet hours: the shape of every write.
select is(pg_temp.attempt('cm', format('update public.profiles set quiet_hours = %L where id = pg_temp.uid(''cm'')', q)),
          expected, 'quiet_hours_valid: ' || why)
from (values
  (null, 'ok 1', 'none'),
  ('{"enabled":true,"start":"16:00","end":"07:30","timeZone":"America/Chicago","quietDays":[0,6],"autoReply":"Back tomorrow"}', 'ok 1', 'a full object'),
  ('[]', '22023 Quiet hours must be an object.', 'not an object'),
  ('{"enabled":true,"start":"16:00","end":"07:30","timeZone":"UTC","quietDays":[],"autoReply":"x","extra":1}', '22023 Quiet hours have an unknown field: extra.', 'an unknown field'),
  ('{"enabled":true,"start":"16:00","end":"07:30","timeZone":"UTC","quietDays":[]}', '22023 Quiet hours need the field autoReply.', 'a missing field'),
  ('{"enabled":"yes","start":"16:00","end":"07:30","timeZone":"UTC","quietDays":[],"autoReply":"x"}', '22023 Quiet hours field enabled must be true or false.', 'enabled not boolean'),
  ('{"enabled":true,"start":"4pm","end":"07:30","timeZone":"UTC","quietDays":[],"autoReply":"x"}', '22023 Quiet hours field start must be a time like 16:00.', 'a bad start'),
  ('{"enabled":true,"start":"16:00","end":"24:00","timeZone":"UTC","quietDays":[],"autoReply":"x"}', '22023 Quiet hours field end must be a time like 16:00.', 'a bad end'),
  ('{"enabled":true,"start":"16:00","end":"07:30","timeZone":"Mars/Olympus","quietDays":[],"autoReply":"x"}', '22023 Quiet hours field timeZone must be a known time zone.', 'an unknown zone'),
  ('{"enabled":true,"start":"16:00","end":"07:30","timeZone":"UTC","quietDays":[0,0],"autoReply":"x"}', '22023 Quiet hours field quietDays must list distinct weekdays from 0 to 6.', 'repeated days'),
  ('{"enabled":true,"start":"16:00","end":"07:30","timeZone":"UTC","quietDays":[7],"autoReply":"x"}', '22023 Quiet hours field quietDays must list distinct weekdays from 0 to 6.', 'a day out of range'),
  ('{"enabled":true,"start":"16:00","end":"07:30","timeZone":"UTC","quietDays":["1"],"autoReply":"x"}', '22023 Quiet hours field quietDays must list distinct weekdays from 0 to 6.', 'a day as text'),
  ('{"enabled":true,"start":"16:00","end":"07:30","timeZone":"UTC","quietDays":[],"autoReply":"   "}', '22023 Quiet hours field autoReply must be 1 to 500 characters.', 'a blank note'),
  (format('{"enabled":true,"start":"16:00","end":"07:30","timeZone":"UTC","quietDays":[],"autoReply":"%s"}', repeat('n', 501)), '22023 Quiet hours field autoReply must be 1 to 500 characters.', 'a note over 500')
) t(q, expected, why);

-- The quiet rule at fixed moments (2026-12-16 is a Wednesday; the zone is UTC unless named).
select is(public.is_quiet_at(s::jsonb, at::timestamptz), expected, 'is_quiet_at: ' || why)
from (values
  ('{"enabled":true,"start":"16:00","end":"07:30","timeZone":"UTC","quietDays":[]}', '2026-12-16 17:00Z', true, 'overnight, evening'),
  ('{"enabled":true,"start":"16:00","end":"07:30","timeZone":"UTC","quietDays":[]}', '2026-12-16 07:00Z', true, 'overnight, early morning'),
  ('{"enabled":true,"start":"16:00","end":"07:30","timeZone":"UTC","quietDays":[]}', '2026-12-16 07:30Z', false, 'overnight, at the end'),
  ('{"enabled":true,"start":"16:00","end":"07:30","timeZone":"UTC","quietDays":[]}', '2026-12-16 12:00Z', false, 'overnight, midday'),
  ('{"enabled":true,"start":"16:00","end":"07:30","timeZone":"UTC","quietDays":[0,6]}', '2026-12-19 12:00Z', true, 'a quiet Saturday noon'),
  ('{"enabled":true,"start":"16:00","end":"07:30","timeZone":"UTC","quietDays":[0,6]}', '2026-12-20 10:00Z', true, 'a quiet Sunday morning'),
  ('{"enabled":true,"start":"09:00","end":"09:00","timeZone":"UTC","quietDays":[]}', '2026-12-16 09:00Z', false, 'start equal to end'),
  ('{"enabled":false,"start":"16:00","end":"07:30","timeZone":"UTC","quietDays":[0,1,2,3,4,5,6]}', '2026-12-16 17:00Z', false, 'switched off'),
  ('{"enabled":true,"start":"09:00","end":"17:00","timeZone":"UTC","quietDays":[]}', '2026-12-16 09:00Z', true, 'daytime, at the start'),
  ('{"enabled":true,"start":"16:00","end":"07:30","timeZone":"America/Chicago","quietDays":[]}', '2026-12-16 20:00Z', false, 'read in the zone: 14:00 in Chicago'),
  ('{"enabled":true,"start":"16:00","end":"07:30","timeZone":"America/Chicago","quietDays":[]}', '2026-12-16 23:00Z', true, 'read in the zone: 17:00 in Chicago'),
  ('{"enabled":true,"start":"16:00","end":"07:30","timeZone":"Nowhere/Zone","quietDays":[0,1,2,3,4,5,6]}', '2026-12-16 12:00Z', true, 'a bad zone reads as 00:00 on no day'),
  ('{"enabled":true,"start":"08:00","end":"17:00","timeZone":"Nowhere/Zone","quietDays":[0,1,2,3,4,5,6]}', '2026-12-16 12:00Z', false, 'a bad zone matches no day'),
  ('{"enabled":true,"start":"16","end":"x","timeZone":"UTC","quietDays":"all"}', '2026-12-16 17:00Z', true, 'unreadable parts count as 0, never an error'),
  (null, '2026-12-16 17:00Z', false, 'no settings')
) t(s, at, expected, why);
select is(public.quiet_throughout(s::jsonb, a::timestamptz, b::timestamptz), expected, 'quiet_throughout: ' || why)
from (values
  ('{"enabled":true,"start":"16:00","end":"07:30","timeZone":"UTC","quietDays":[0,6]}', '2026-12-16 17:00Z', '2026-12-16 23:00Z', true, 'one evening'),
  ('{"enabled":true,"start":"16:00","end":"07:30","timeZone":"UTC","quietDays":[0,6]}', '2026-12-16 17:00Z', '2026-12-17 06:00Z', true, 'through midnight'),
  ('{"enabled":true,"start":"16:00","end":"07:30","timeZone":"UTC","quietDays":[0,6]}', '2026-12-16 17:00Z', '2026-12-17 17:00Z', false, 'the next evening'),
  ('{"enabled":true,"start":"16:00","end":"07:30","timeZone":"UTC","quietDays":[0,6]}', '2026-12-18 17:00Z', '2026-12-21 06:00Z', true, 'Friday evening to Monday dawn'),
  ('{"enabled":true,"start":"16:00","end":"07:30","timeZone":"UTC","quietDays":[]}', '2026-12-18 17:00Z', '2026-12-19 20:00Z', false, 'no quiet weekend')
) t(s, a, b, expected, why);

-- Auto-replies: a family message gets one from each quiet staff member, once per quiet stretch.
select pg_temp.act_as('cm');
update public.profiles set quiet_hours = '{"enabled":true,"start":"00:00","end":"00:00","timeZone":"UTC","quietDays":[0,1,2,3,4,5,6],"autoReply":"Back Monday"}'
where id = pg_temp.uid('cm');
-- The provider's stored zone has since left the zone database: their settings never break a send.
select pg_temp.as_system();
set local session_replication_role = replica;
update public.profiles set preferred_language = 'es', quiet_hours = '{"enabled":true,"start":"00:00","end":"00:00","timeZone":"Nowhere/Zone","quietDays":[],"autoReply":"x"}'
where id = pg_temp.uid('provider');
set local session_replication_role = origin;
select pg_temp.act_as('parent');
select public.send_message(pg_temp.made('talk'), 'Are you there?');
select public.send_message(pg_temp.made('talk'), 'Hello?');
select pg_temp.act_as('cm');
select public.send_message(pg_temp.made('talk'), 'staff messages get no auto-reply');
select pg_temp.as_system();
select results_eq(
  format($$ select p.who, m.body, m.source_language, m.sensitivity, m.urgent from public.messages m join people p on p.id = m.sender_id
            where m.conversation_id = %L and m.is_auto_reply $$, pg_temp.made('talk')),
  $$ values ('cm', 'Back Monday', 'en', 'normal', false) $$,
  'auto-reply: once, from the quiet member only, in their name with their note');
-- An announced family message names the auto-replies it drew, so they are translated with it.
select is(pg_temp.seen('parent', format($$ select r.body from public.messages m, public.messages r
            where m.body = %L and r.id in (select jsonb_array_elements_text(app_private.message_content(m.id) -> 'also')::uuid) $$,
            body)), expected, 'message_content names the auto-replies: ' || why)
from (values
  ('Are you there?', 'Back Monday', 'the message that drew one'),
  ('Hello?', '', 'a later message in the same quiet stretch drew none'),
  ('staff messages get no auto-reply', '', 'a staff message after it'),
  ('Back Monday', '', 'an auto-reply names nothing')
) t(body, expected, why);
select pg_temp.act_as('cm');
update public.profiles set quiet_hours = jsonb_set(quiet_hours, '{autoReply}', '"Back soon"') where id = pg_temp.uid('cm');
select pg_temp.as_system();
update public.messages set created_at = created_at - interval '9 days' where is_auto_reply;
select pg_temp.act_as('parent');
select public.send_message(pg_temp.made('talk'), 'A week later');
select pg_temp.as_system();
select is((select count(*) from public.messages where conversation_id = pg_temp.made('talk') and is_auto_reply), 2::bigint,
          'auto-reply: a new quiet stretch answers again');
select pg_temp.act_as('cm');
update public.profiles set quiet_hours = null where id = pg_temp.uid('cm');
select pg_temp.as_system();

-- The desktop channel of a quiet staff member carries only urgent messages; "messages:" all.
select pg_temp.act_as('cm');
update public.profiles set quiet_hours = '{"enabled":true,"start":"00:00","end":"00:00","timeZone":"UTC","quietDays":[0,1,2,3,4,5,6],"autoReply":"x"}'
where id = pg_temp.uid('cm');
select pg_temp.as_system();
create function pg_temp.seen_on(topic text, who text, query text) returns text
language plpgsql as $$
begin
    perform set_config('realtime.topic', topic, true);
    return pg_temp.seen(who, query);
end
$$;
select is(pg_temp.seen_on(topic, who, 'select count(*) filter (where urgent) || ''/'' || (count(*) filter (where not urgent) > 0) from public.messages where conversation_id = pg_temp.made(''talk'')'),
          expected, 'desktop channel: ' || why)
from (values
  ('cm', 'realtime:desktop-notify:x', '1/false', 'a quiet staff member gets only urgent rows'),
  ('cm', 'realtime:messages:x', '1/true', 'the conversation channel gets everything'),
  ('parent', 'realtime:desktop-notify:x', '1/true', 'a family member is never held')
) t(who, topic, expected, why);
select set_config('realtime.topic', '', true);
select pg_temp.act_as('cm');
update public.profiles set quiet_hours = null where id = pg_temp.uid('cm');
select pg_temp.as_system();

-- Translation items for on-content.
select is(pg_temp.seen(who, format('select app_private.message_content(%L) ->> %L', pg_temp.made(msg), key)), expected, 'message_content: ' || why)
from (values
  ('parent', 'hello', 'source_language', 'en', 'a member reads the item'),
  ('parent', 'hello', 'reader_languages', '["es"]', 'into the other members'' languages'),
  ('coord', 'hello', 'source_language', '', 'a non-member gets null'),
  ('parent', 'reply', 'texts', '{"body": "Hola"}', 'the sender of a protected message gets its text'),
  ('cm', 'reply', 'texts', '', 'others never get protected text this way')
) t(who, msg, key, expected, why);
select pg_temp.made('hello') as hello_id, pg_temp.made('reply') as reply_id \gset
set local role service_role;
select is(app_private.store_message_translations(:'hello_id', '{"es": {"body": "Hola Ana"}, "xx": {"body": "no"}, "fr": 3}'),
          '{"es": "Hola Ana"}'::jsonb, 'store_message_translations: merged in the message''s own shape, junk left out');
select is(app_private.store_message_translations(:'reply_id', '{"en": {"body": "Hello"}}'),
          '{"en": "Hello"}'::jsonb, 'store_message_translations: a protected message''s into its hidden store');
reset role;
select is((select translations from public.messages where id = pg_temp.made('reply')), null::jsonb, 'and never into its row');
select is(pg_temp.seen('cm', format('select translations ->> ''en'' from public.get_sensitive_message(%L)', pg_temp.made('reply'))), 'Hello',
          'get_sensitive_message answers the stored translations');
select is(pg_temp.attempt('cm', format('select app_private.store_message_translations(%L, ''{}'')', pg_temp.made('hello'))),
          '42501 permission denied for function store_message_translations', 'store_message_translations: only the service');

-- Retention: old messages lose their text and are marked removed; one log entry per workspace.
update public.organizations set message_retention_days = 365 where id = pg_temp.made('oak');
update public.messages set created_at = now() - interval '400 days' where id in (pg_temp.made('hello'), pg_temp.made('reply'));
select is(pg_temp.attempt('cm', 'select app_private.expire_old_messages(10)'),
          '42501 permission denied for function expire_old_messages', 'retention: no API user may run the job');
set local role service_role;
select is(app_private.expire_old_messages(1), 1, 'retention: at most a batch');
select is(app_private.expire_old_messages(10), 1, 'retention: the rest');
select is(app_private.expire_old_messages(10), 0, 'retention: nothing left to do');
reset role;
select results_eq(
  format($$ select count(*), bool_and(body is null and translations is null and deleted_at is not null),
                   (select count(*) from app_private.sensitive_message_texts where message_id = %L)
            from public.messages where id in (%L, %L) $$, pg_temp.made('reply'), pg_temp.made('hello'), pg_temp.made('reply')),
  $$ values (2::bigint, true, 0::bigint) $$, 'retention: rows stay without text, protected text gone');
select results_eq(
  format($$ select actor_id, metadata ->> 'count' from public.audit_log where org_id = %L and action = 'expire' order by created_at $$, pg_temp.made('oak')),
  $$ values (null::uuid, '1'), (null::uuid, '1') $$, 'retention: logged per workspace and call with the count, by no one');
select is(pg_temp.seen('cm', format('select count(*) from public.get_sensitive_message(%L)', pg_temp.made('reply'))), '0',
          'retention: a removed protected message opens to nothing');

-- Moving a classroom takes its conversations and messages along.
select pg_temp.add_people(array['pinedad@home.example']);
select pg_temp.act_as('outsider');
insert into codes select 'pia', code from public.create_invite(pg_temp.made('pine'), 'guardian', pg_temp.made('pia'));
select pg_temp.act_as('pinedad');
select public.accept_invite((select code from codes where what = 'pia'));
select pg_temp.act_as('outsider');
insert into made values ('pinetalk', public.start_conversation(pg_temp.made('pine'), array[pg_temp.uid('pinedad')], pg_temp.made('pia')));
select public.send_message(pg_temp.made('pinetalk'), 'Welcome');
select pg_temp.as_system();
insert into public.memberships (org_id, user_id, role) values (pg_temp.made('oak'), pg_temp.uid('outsider'), 'case_manager');
select pg_temp.act_as('outsider');
select lives_ok(format('select public.move_personal_workspace(%L, %L)', pg_temp.made('pine'), pg_temp.made('oak')), 'move: the classroom moves');
select pg_temp.as_system();
select results_eq(
  format($$ select (select org_id from public.conversations where id = %1$L), (select org_id from public.messages where conversation_id = %1$L) $$, pg_temp.made('pinetalk')),
  format($$ values (%1$L::uuid, %1$L::uuid) $$, pg_temp.made('oak')), 'move: conversation and messages follow');
select is(pg_temp.seen('pinedad', 'select body from public.messages'), 'Welcome', 'move: the family still reads it');

-- The read policies of conversations, members and messages decide as can_read_conversation, the
-- rule they are built on, for every person and every conversation: as things stand, and with a
-- student archived, a guardian restricted and a staff member suspended.
create temporary table every_row as
select 'conversation' as kind, id, id as conversation_id from public.conversations
union all select 'member', null, conversation_id from public.conversation_members
union all select 'message', id, conversation_id from public.messages;
grant select on every_row to authenticated;
create function pg_temp.policy_differs(who text) returns text
language sql as $$
  select pg_temp.seen(who, $q$
    select r.kind || ' ' || r.conversation_id from every_row r
    where public.can_read_conversation(r.conversation_id) <> case r.kind
      when 'conversation' then exists (select 1 from public.conversations c where c.id = r.id)
      when 'member' then exists (select 1 from public.conversation_members m where m.conversation_id = r.conversation_id)
      else exists (select 1 from public.messages m where m.id = r.id) end $q$)
$$;
select is(pg_temp.policy_differs(who), '', 'read policies as the rule: ' || who) from people;
update public.students set archived_at = now() where id = pg_temp.made('zoe');
update public.student_guardians set access_restricted = true where user_id = pg_temp.uid('parent');
update public.memberships set status = 'suspended' where user_id = pg_temp.uid('provider');
select is(pg_temp.policy_differs(who), '', 'read policies as the rule, after changes: ' || who) from people;

select * from finish();
rollback;
