-- Announced messages are translated ahead into their readers' languages: on-content reads the
-- languages under `reader_languages`, as for posts, and a reader without a chosen language
-- counts as English. An announced family message also names the
-- quiet-hours auto-replies it drew (under `also`), so they are translated into the family's
-- languages in the same announcement: nobody else announces them, since the server writes them.

-- The auto-replies that answered a message: written in the sender's transaction right after it,
-- under the conversation's lock, so they are the auto-replies between it and the conversation's
-- next message that is not one.
create or replace function app_private.auto_replies_to(p_message uuid) returns jsonb
language sql stable security invoker set search_path = ''
as $$
  select coalesce(jsonb_agg(r.id order by r.created_at), '[]'::jsonb)
  from public.messages m
  join public.messages r on r.conversation_id = m.conversation_id and r.is_auto_reply and r.created_at > m.created_at
  where m.id = p_message and not m.is_auto_reply
    and not exists (select 1 from public.messages x
                    where x.conversation_id = m.conversation_id and not x.is_auto_reply
                      and x.created_at > m.created_at and x.created_at < r.created_at)
$$;

-- The languages a message is translated into when announced: those of the other members (for an
-- auto-reply, of the family members), leaving out its own. A member who never chose a language
-- reads English, as the client shows them and as their own messages are written.
create or replace function app_private.message_target_languages(p_message uuid) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select coalesce(jsonb_agg(distinct coalesce(p.preferred_language, 'en')), '[]'::jsonb)
  from public.messages m
  join public.conversation_members cm on cm.conversation_id = m.conversation_id
  join public.profiles p on p.id = cm.user_id
  where m.id = p_message and cm.user_id is distinct from m.sender_id
    and coalesce(p.preferred_language, 'en') <> m.source_language
    and (not m.is_auto_reply or exists (
          select 1 from public.memberships ms
          where ms.user_id = cm.user_id and ms.org_id = m.org_id and ms.status = 'active' and ms.role = 'guardian'))
$$;

create or replace function app_private.own_sensitive_message_content(p_message uuid) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select jsonb_build_object('source_language', m.source_language,
                            'texts', jsonb_build_object('body', s.body),
                            'translations', coalesce(s.translations, '{}'::jsonb),
                            'reader_languages', app_private.message_target_languages(m.id))
  from public.messages m join app_private.sensitive_message_texts s on s.message_id = m.id
  where m.id = p_message and m.sender_id = (select auth.uid()) and m.deleted_at is null
    and public.can_read_conversation(m.conversation_id)
$$;

create or replace function app_private.message_content(p_id uuid) returns jsonb
language sql stable security invoker set search_path = ''
as $$
  select case
    when m.deleted_at is not null then null
    when m.sensitivity <> 'normal' then
      app_private.own_sensitive_message_content(m.id) || jsonb_build_object('also', app_private.auto_replies_to(m.id))
    when m.body is null then null
    else jsonb_build_object('source_language', m.source_language,
                            'texts', jsonb_build_object('body', m.body),
                            'translations', coalesce(m.translations, '{}'::jsonb),
                            'reader_languages', app_private.message_target_languages(m.id),
                            'also', app_private.auto_replies_to(m.id))
  end
  from public.messages m where m.id = p_id
$$;

revoke all on function app_private.auto_replies_to(uuid) from public, anon, authenticated;
grant execute on function app_private.auto_replies_to(uuid) to authenticated, service_role;
