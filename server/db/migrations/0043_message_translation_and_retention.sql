-- Messages as an item kind of the `on-content` server function, and the scheduled job that
-- removes message text older than the workspace keeps it.

-- The languages a message is translated into when it is announced: those of the other members
-- (for an auto-reply, of the family members), leaving out its own.
create or replace function app_private.message_target_languages(p_message uuid) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select coalesce(jsonb_agg(distinct p.preferred_language), '[]'::jsonb)
  from public.messages m
  join public.conversation_members cm on cm.conversation_id = m.conversation_id
  join public.profiles p on p.id = cm.user_id
  where m.id = p_message and cm.user_id is distinct from m.sender_id
    and p.preferred_language is not null and p.preferred_language <> m.source_language
    and (not m.is_auto_reply or exists (
          select 1 from public.memberships ms
          where ms.user_id = cm.user_id and ms.org_id = m.org_id and ms.status = 'active' and ms.role = 'guardian'))
$$;

-- A protected message's text for translation, to its sender only (who announces it); everyone
-- else opens it through get_sensitive_message, which logs the opening.
create or replace function app_private.own_sensitive_message_content(p_message uuid) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select jsonb_build_object('source_language', m.source_language,
                            'texts', jsonb_build_object('body', s.body),
                            'translations', coalesce(s.translations, '{}'::jsonb),
                            'target_languages', app_private.message_target_languages(m.id))
  from public.messages m join app_private.sensitive_message_texts s on s.message_id = m.id
  where m.id = p_message and m.sender_id = (select auth.uid()) and m.deleted_at is null
    and public.can_read_conversation(m.conversation_id)
$$;

-- The item for on-content, read as the caller: row-level security decides, so a non-member gets
-- null. A removed message has nothing to translate.
create or replace function app_private.message_content(p_id uuid) returns jsonb
language sql stable security invoker set search_path = ''
as $$
  select case
    when m.deleted_at is not null then null
    when m.sensitivity <> 'normal' then app_private.own_sensitive_message_content(m.id)
    when m.body is null then null
    else jsonb_build_object('source_language', m.source_language,
                            'texts', jsonb_build_object('body', m.body),
                            'translations', coalesce(m.translations, '{}'::jsonb),
                            'target_languages', app_private.message_target_languages(m.id))
  end
  from public.messages m where m.id = p_id
$$;

-- Merges new translations {language: {body: text}} into the message's stored column
-- {language: text}; a protected message's go only into its hidden store. Returns the whole column.
create or replace function app_private.store_message_translations(p_id uuid, p_translations jsonb) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    additions jsonb;
    stored jsonb;
    message public.messages;
begin
    select coalesce(jsonb_object_agg(t.key, t.value ->> 'body'), '{}'::jsonb) into additions
    from jsonb_each(case when jsonb_typeof(p_translations) = 'object' then p_translations else '{}'::jsonb end) t
    where jsonb_typeof(t.value) = 'object' and jsonb_typeof(t.value -> 'body') = 'string'
      and length(t.value ->> 'body') <= 8000
      and t.key in ('en', 'es', 'zh', 'zh-Hant', 'vi', 'ar', 'tl', 'ko', 'ru', 'ht', 'pt', 'fr', 'so', 'hmn',
                    'uk', 'ps', 'fa', 'sw', 'ja', 'hi');
    select * into message from public.messages m where m.id = p_id for update;
    if message.id is null or message.deleted_at is not null then
        return null;
    end if;
    if message.sensitivity <> 'normal' then
        update app_private.sensitive_message_texts s
        set translations = coalesce(s.translations, '{}'::jsonb) || additions
        where s.message_id = p_id
        returning s.translations into stored;
        return stored;
    end if;
    if additions = '{}'::jsonb then
        return coalesce(message.translations, '{}'::jsonb);
    end if;
    update public.messages m set translations = coalesce(m.translations, '{}'::jsonb) || additions
    where m.id = p_id
    returning m.translations into stored;
    return stored;
end
$$;

insert into app_private.content_kinds (body_key, source, store) values
  ('messageId', 'app_private.message_content(uuid)', 'app_private.store_message_translations(uuid, jsonb)');

-- A schema's default privileges cannot take back the execute right every function gives to
-- public, so each function here revokes it itself.
revoke all on function app_private.message_content(uuid), app_private.own_sensitive_message_content(uuid),
    app_private.message_target_languages(uuid), app_private.store_message_translations(uuid, jsonb)
    from public, anon, authenticated;
grant execute on function app_private.message_content(uuid), app_private.own_sensitive_message_content(uuid),
    app_private.message_target_languages(uuid) to authenticated, service_role;
grant execute on function app_private.store_message_translations(uuid, jsonb) to service_role;

-- Retention: messages older than their workspace keeps message text lose their text, stored
-- translations and protected text and are marked removed; the rows stay, so the conversation
-- still shows where a message was. At most p_batch messages per call, oldest first within each
-- workspace; one log entry per workspace and call with the count, by no one.
create or replace function app_private.expire_old_messages(p_batch integer) returns integer
language plpgsql security definer set search_path = ''
as $$
declare
    done integer;
begin
    with due as (
        select m.id
        from public.organizations o
        cross join lateral (
            select x.id from public.messages x
            where x.org_id = o.id and x.deleted_at is null
              and x.created_at < now() - make_interval(days => o.message_retention_days)
            order by x.created_at
            limit greatest(p_batch, 0)) m
        limit greatest(p_batch, 0)
    ), expired as (
        update public.messages m
        set body = null, translations = null, deleted_at = now()
        from due where m.id = due.id
        returning m.id, m.org_id
    ), hidden as (
        delete from app_private.sensitive_message_texts s using expired e where s.message_id = e.id
    ), logged as (
        insert into public.audit_log (org_id, actor_id, action, entity_type, metadata)
        select e.org_id, null, 'expire', 'messages', jsonb_build_object('count', count(*))
        from expired e group by e.org_id
    )
    select count(*) into done from expired;
    return done;
end
$$;

grant usage on schema app_private to service_role;
revoke all on function app_private.expire_old_messages(integer) from public, anon, authenticated;
grant execute on function app_private.expire_old_messages(integer) to service_role;

insert into app_private.scheduled_jobs (name, procedure, interval_seconds, batch_size)
values ('expire_old_messages', 'app_private.expire_old_messages(integer)', 3600, 500);
