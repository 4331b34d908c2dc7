-- The personal-data export and account deletion, and the sections of everything present so far.
-- Each section's export returns only what concerns the user, as they may see it; content of a
-- workspace where their access is paused is left out (the membership itself is listed).

-- The workspaces where the person is an active member.
create or replace function app_private.active_orgs(p_user uuid) returns setof uuid
language sql stable security definer set search_path = ''
as $$
  select m.org_id from public.memberships m where m.user_id = p_user and m.status = 'active'
$$;

create or replace function app_private.export_account(p_user uuid) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select jsonb_build_object(
    'id', u.id, 'email', u.email, 'created_at', u.created_at, 'email_confirmed_at', u.email_confirmed_at,
    'last_sign_in_at', u.last_sign_in_at,
    'factors', coalesce((select jsonb_agg(jsonb_build_object('type', f.factor_type, 'name', f.friendly_name,
                                                             'status', f.status, 'created_at', f.created_at)
                                          order by f.created_at)
                         from auth.mfa_factors f where f.user_id = u.id), '[]'))
  from auth.users u where u.id = p_user
$$;

create or replace function app_private.export_profile(p_user uuid) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select jsonb_build_object('full_name', p.full_name, 'preferred_language', p.preferred_language,
                            'show_iep_tools', p.show_iep_tools, 'quiet_hours', p.quiet_hours,
                            'created_at', p.created_at, 'updated_at', p.updated_at)
  from public.profiles p where p.id = p_user
$$;

create or replace function app_private.export_workspaces(p_user uuid) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select jsonb_build_object(
    'memberships', coalesce((
      select jsonb_agg(jsonb_build_object('workspace', o.name, 'kind', o.kind, 'role', m.role,
                                          'school', s.name, 'status', m.status, 'joined_at', m.created_at)
                       order by m.created_at)
      from public.memberships m join public.organizations o on o.id = m.org_id
      left join public.schools s on s.id = m.school_id
      where m.user_id = p_user), '[]'),
    'created', coalesce((
      select jsonb_agg(jsonb_build_object('workspace', o.name, 'kind', o.kind, 'created_at', o.created_at)
                       order by o.created_at)
      from public.organizations o
      where o.created_by = p_user and o.id in (select app_private.active_orgs(p_user))), '[]'))
$$;

-- Family links, with the child as the family member sees them; a restricted link without the child.
create or replace function app_private.export_family(p_user uuid) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select coalesce(jsonb_agg(jsonb_build_object(
           'relationship', g.relationship, 'access_restricted', g.access_restricted, 'linked_at', g.created_at,
           'child', case when g.access_restricted then null
                         else jsonb_build_object('first_name', st.first_name, 'last_name', st.last_name,
                                                 'preferred_name', st.preferred_name, 'grade', st.grade,
                                                 'media_consent', st.media_consent) end)
         order by g.created_at), '[]')
  from public.student_guardians g join public.students st on st.id = g.student_id
  where g.user_id = p_user and st.org_id in (select app_private.active_orgs(p_user))
$$;

-- Classes taught, team places, and what the person added to rosters.
create or replace function app_private.export_teaching(p_user uuid) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select jsonb_build_object(
    'classes_taught', coalesce((
      select jsonb_agg(jsonb_build_object('class', c.name, 'school_year', c.school_year, 'since', cs.created_at)
                       order by cs.created_at)
      from public.class_staff cs join public.classes c on c.id = cs.class_id
      where cs.user_id = p_user and c.org_id in (select app_private.active_orgs(p_user))), '[]'),
    'team_places', coalesce((
      select jsonb_agg(jsonb_build_object('student', concat_ws(' ', st.first_name, st.last_name),
                                          'scope', t.scope, 'since', t.created_at)
                       order by t.created_at)
      from public.student_team t join public.students st on st.id = t.student_id
      where t.user_id = p_user and st.org_id in (select app_private.active_orgs(p_user))), '[]'),
    'classes_created', coalesce((
      select jsonb_agg(jsonb_build_object('class', c.name, 'created_at', c.created_at) order by c.created_at)
      from public.classes c
      where c.created_by = p_user and c.org_id in (select app_private.active_orgs(p_user))), '[]'),
    'students_added', coalesce((
      select jsonb_agg(jsonb_build_object('added_at', st.created_at) order by st.created_at)
      from public.students st
      where st.created_by = p_user and st.org_id in (select app_private.active_orgs(p_user))), '[]'),
    'team_members_added', (
      select count(*) from public.student_team t join public.students st on st.id = t.student_id
      where t.added_by = p_user and st.org_id in (select app_private.active_orgs(p_user))))
$$;

-- Invitations made (without codes or addresses) and accepted.
create or replace function app_private.export_invites(p_user uuid) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select jsonb_build_object(
    'made', coalesce((
      select jsonb_agg(jsonb_build_object('role', i.role, 'created_at', i.created_at, 'expires_at', i.expires_at,
                                          'accepted', i.accepted_at is not null, 'revoked_at', i.revoked_at)
                       order by i.created_at)
      from public.invites i
      where i.created_by = p_user and i.org_id in (select app_private.active_orgs(p_user))), '[]'),
    'accepted', coalesce((
      select jsonb_agg(jsonb_build_object('role', i.role, 'accepted_at', i.accepted_at) order by i.accepted_at)
      from public.invites i where i.accepted_by = p_user), '[]'))
$$;

create or replace function app_private.export_join_codes(p_user uuid) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select coalesce(jsonb_agg(a.attempted_at order by a.attempted_at), '[]')
  from public.join_code_attempts a where a.user_id = p_user
$$;

-- The person's conversations and their messages as they may read them: protected messages of
-- others without their text, their own protected ones with it.
create or replace function app_private.export_messages(p_user uuid) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select coalesce(jsonb_agg(jsonb_build_object(
           'title', c.title, 'kind', c.kind, 'started_by_you', c.created_by = p_user, 'created_at', c.created_at,
           'last_read_at', cm.last_read_at,
           'messages', coalesce((
             select jsonb_agg(jsonb_build_object(
                      'from_you', m.sender_id is not distinct from p_user, 'sent_at', m.created_at,
                      'urgent', m.urgent, 'protected', m.sensitivity <> 'normal', 'deleted', m.deleted_at is not null,
                      'text', case when m.deleted_at is not null then null
                                   when m.sensitivity = 'normal' then m.body
                                   when m.sender_id = p_user then t.body end)
                    order by m.created_at)
             from public.messages m
             left join app_private.sensitive_message_texts t on t.message_id = m.id
             where m.conversation_id = c.id), '[]'))
         order by c.created_at), '[]')
  from public.conversation_members cm join public.conversations c on c.id = cm.conversation_id
  where cm.user_id = p_user and c.org_id in (select app_private.active_orgs(p_user))
$$;

create or replace function app_private.export_class_updates(p_user uuid) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select jsonb_build_object(
    'written', coalesce((
      select jsonb_agg(jsonb_build_object('title', p.title, 'body', p.body, 'kind', p.kind, 'audience', p.audience,
                                          'published_at', p.published_at, 'deleted', p.deleted_at is not null)
                       order by p.created_at)
      from public.posts p
      where p.author_id = p_user and p.org_id in (select app_private.active_orgs(p_user))), '[]'),
    'reactions', coalesce((
      select jsonb_agg(jsonb_build_object('emoji', r.emoji, 'at', r.created_at) order by r.created_at)
      from public.post_reactions r join public.posts p on p.id = r.post_id
      where r.user_id = p_user and p.org_id in (select app_private.active_orgs(p_user))), '[]'),
    'acknowledged', coalesce((
      select jsonb_agg(a.created_at order by a.created_at)
      from public.post_acknowledgements a join public.posts p on p.id = a.post_id
      where a.user_id = p_user and p.org_id in (select app_private.active_orgs(p_user))), '[]'),
    'seen', (select count(*) from public.post_seen s join public.posts p on p.id = s.post_id
             where s.user_id = p_user and p.org_id in (select app_private.active_orgs(p_user))))
$$;

-- Photos the person uploaded stay with the class updates that show them, without an owner.
create or replace function app_private.delete_class_update_media(p_user uuid) returns void
language sql security definer set search_path = ''
as $$
  update storage.objects set owner = null where owner = p_user and bucket_id = 'post-media'
$$;

create or replace function app_private.export_signups(p_user uuid) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select jsonb_build_object(
    'sheets_created', coalesce((
      select jsonb_agg(jsonb_build_object('title', sh.title, 'event_at', sh.event_at, 'created_at', sh.created_at)
                       order by sh.created_at)
      from public.signup_sheets sh join public.classes c on c.id = sh.class_id
      where sh.created_by = p_user and c.org_id in (select app_private.active_orgs(p_user))), '[]'),
    'claims', coalesce((
      select jsonb_agg(jsonb_build_object('sheet', sh.title, 'item', i.label, 'quantity', cl.quantity,
                                          'note', cl.note, 'at', cl.created_at)
                       order by cl.created_at)
      from public.signup_claims cl join public.signup_items i on i.id = cl.item_id
      join public.signup_sheets sh on sh.id = i.sheet_id join public.classes c on c.id = sh.class_id
      where cl.user_id = p_user and c.org_id in (select app_private.active_orgs(p_user))), '[]'))
$$;

create or replace function app_private.export_conferences(p_user uuid) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select jsonb_build_object(
    'created', coalesce((
      select jsonb_agg(jsonb_build_object('title', cf.title, 'location', cf.location, 'created_at', cf.created_at)
                       order by cf.created_at)
      from public.conferences cf join public.classes c on c.id = cf.class_id
      where cf.created_by = p_user and c.org_id in (select app_private.active_orgs(p_user))), '[]'),
    'bookings', coalesce((
      select jsonb_agg(jsonb_build_object('conference', cf.title, 'starts_at', sl.starts_at, 'ends_at', sl.ends_at,
                                          'location', coalesce(sl.location, cf.location), 'booked_at', sl.booked_at)
                       order by sl.starts_at)
      from public.meeting_slots sl join public.conferences cf on cf.id = sl.conference_id
      join public.classes c on c.id = cf.class_id
      where sl.booked_by = p_user and c.org_id in (select app_private.active_orgs(p_user))), '[]'))
$$;

create or replace function app_private.export_iep_drafts(p_user uuid) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select coalesce(jsonb_agg(jsonb_build_object(
           'title', w.title, 'kind', w.kind, 'pseudonym', w.pseudonym, 'grade', w.grade,
           'created_at', w.created_at, 'updated_at', w.updated_at,
           'sections', coalesce((select jsonb_agg(jsonb_build_object('type', s.section_type, 'content', s.content,
                                                                     'notes', s.notes, 'ai_generated', s.ai_generated)
                                                  order by s.position)
                                 from public.iep_sections s where s.workspace_id = w.id), '[]'))
         order by w.created_at), '[]')
  from public.iep_workspaces w
  where w.owner_id = p_user and w.org_id in (select app_private.active_orgs(p_user))
$$;

-- What the person did, as the activity log records it (ids only).
create or replace function app_private.export_activity(p_user uuid) returns jsonb
language sql stable security definer set search_path = ''
as $$
  select coalesce(jsonb_agg(jsonb_build_object('action', a.action, 'entity_type', a.entity_type,
                                               'at', a.created_at) order by a.created_at), '[]')
  from public.audit_log a
  where a.actor_id = p_user and a.org_id in (select app_private.active_orgs(p_user))
$$;

-- Invitations addressed to the person or accepted by them go with the account; those they made
-- stay for the workspace without their name (the foreign key clears it).
create or replace function app_private.delete_invites(p_user uuid) returns void
language sql security definer set search_path = ''
as $$
  delete from public.invites i
  where i.accepted_by = p_user
     or i.email = (select lower(u.email) from auth.users u where u.id = p_user)
$$;

insert into app_private.personal_data_sections (name, export_fn, delete_fn, position) values
  ('account', 'app_private.export_account(uuid)', null, 10),
  ('profile', 'app_private.export_profile(uuid)', null, 20),
  ('workspaces', 'app_private.export_workspaces(uuid)', null, 30),
  ('family', 'app_private.export_family(uuid)', null, 40),
  ('teaching', 'app_private.export_teaching(uuid)', null, 50),
  ('invites', 'app_private.export_invites(uuid)', 'app_private.delete_invites(uuid)', 60),
  ('join_codes', 'app_private.export_join_codes(uuid)', null, 65),
  ('messages', 'app_private.export_messages(uuid)', null, 70),
  ('class_updates', 'app_private.export_class_updates(uuid)', 'app_private.delete_class_update_media(uuid)', 80),
  ('signups', 'app_private.export_signups(uuid)', null, 90),
  ('conferences', 'app_private.export_conferences(uuid)', null, 95),
  ('iep_drafts', 'app_private.export_iep_drafts(uuid)', null, 100),
  ('activity', 'app_private.export_activity(uuid)', null, 120);

insert into app_private.personal_data_columns (table_name, column_name, section) values
  ('public.profiles', 'id', 'profile'),
  ('public.memberships', 'user_id', 'workspaces'),
  ('public.organizations', 'created_by', 'workspaces'),
  ('public.student_guardians', 'user_id', 'family'),
  ('public.class_staff', 'user_id', 'teaching'),
  ('public.student_team', 'user_id', 'teaching'),
  ('public.student_team', 'added_by', 'teaching'),
  ('public.classes', 'created_by', 'teaching'),
  ('public.students', 'created_by', 'teaching'),
  ('public.invites', 'created_by', 'invites'),
  ('public.invites', 'accepted_by', 'invites'),
  ('public.join_code_attempts', 'user_id', 'join_codes'),
  ('public.conversations', 'created_by', 'messages'),
  ('public.conversation_members', 'user_id', 'messages'),
  ('public.messages', 'sender_id', 'messages'),
  ('public.posts', 'author_id', 'class_updates'),
  ('public.post_reactions', 'user_id', 'class_updates'),
  ('public.post_acknowledgements', 'user_id', 'class_updates'),
  ('public.post_seen', 'user_id', 'class_updates'),
  ('public.signup_sheets', 'created_by', 'signups'),
  ('public.signup_claims', 'user_id', 'signups'),
  ('public.conferences', 'created_by', 'conferences'),
  ('public.meeting_slots', 'booked_by', 'conferences'),
  ('public.iep_workspaces', 'owner_id', 'iep_drafts'),
  ('public.audit_log', 'actor_id', 'activity');

-- Everything held about the caller, one key per section, and an entry in the activity log of each
-- workspace they are active in.
create or replace function public.export_my_data() returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    me uuid := public.caller_id();
    section record;
    part jsonb;
    result jsonb := jsonb_build_object('exported_at', now());
begin
    if not exists (select 1 from auth.users u where u.id = me) then
        raise exception 'Sign in first.' using errcode = '42501';
    end if;
    for section in
        select s.name, s.export_fn from app_private.personal_data_sections s
        where s.export_fn is not null order by s.position, s.name
    loop
        execute format('select %s($1)', section.export_fn::oid::regproc) into part using me;
        result := result || jsonb_build_object(section.name, part);
    end loop;
    insert into public.audit_log (org_id, actor_id, action, entity_type, metadata)
    select org, me, 'export', 'account', jsonb_build_object('id', me)
    from app_private.active_orgs(me) org;
    return result;
end
$$;

-- Removes an account for the `delete-account` server function, in its one transaction. Refused
-- with nothing changed when the session is not the person's, when they have a second step and
-- the session has not used it, or when they are the last active district administrator of a
-- workspace with other members. Personal classrooms where they are the only staff go with them
-- (students too), and so does any workspace left without members.
create or replace function app_private.delete_account(p_user uuid, p_session uuid) returns void
language plpgsql security definer set search_path = ''
as $$
declare
    session_aal text;
    their_orgs uuid[];
    stuck text;
    step record;
begin
    perform 1 from auth.users u where u.id = p_user for update;
    if not found then
        raise exception 'That account no longer exists.' using errcode = 'P0002';
    end if;
    select s.aal into session_aal from auth.sessions s where s.id = p_session and s.user_id = p_user;
    if session_aal is null then
        raise exception 'Sign in again to delete your account.' using errcode = '42501';
    end if;
    if public.has_verified_factor(p_user) and session_aal <> 'aal2' then
        raise exception 'Confirm it’s you with two-step verification first.' using errcode = '42501';
    end if;
    select o.name into stuck
    from public.memberships m join public.organizations o on o.id = m.org_id
    where m.user_id = p_user and m.status = 'active' and m.role = 'district_admin'
      and not exists (select 1 from public.memberships other
                      where other.org_id = m.org_id and other.user_id <> p_user
                        and other.status = 'active' and other.role = 'district_admin')
      and exists (select 1 from public.memberships other where other.org_id = m.org_id and other.user_id <> p_user)
    order by o.name limit 1;
    if stuck is not null then
        raise exception 'You’re the only district admin of %. Make someone else a district admin first.', stuck
            using errcode = 'P0001';
    end if;

    select coalesce(array_agg(m.org_id), '{}') into their_orgs from public.memberships m where m.user_id = p_user;
    insert into public.audit_log (org_id, actor_id, action, entity_type, metadata)
    select org, p_user, 'delete', 'account', jsonb_build_object('id', p_user) from unnest(their_orgs) org;

    delete from public.organizations o
    where o.kind = 'personal' and o.id = any (their_orgs)
      and not exists (select 1 from public.memberships other
                      where other.org_id = o.id and other.user_id <> p_user and other.role <> 'guardian');

    for step in
        select s.delete_fn from app_private.personal_data_sections s
        where s.delete_fn is not null order by s.position, s.name
    loop
        execute format('select %s($1)', step.delete_fn::oid::regproc) using p_user;
    end loop;

    delete from auth.users where id = p_user;
    delete from public.organizations o
    where o.id = any (their_orgs) and not exists (select 1 from public.memberships m where m.org_id = o.id);
end
$$;

revoke execute on function app_private.active_orgs(uuid), app_private.export_account(uuid),
    app_private.export_profile(uuid), app_private.export_workspaces(uuid), app_private.export_family(uuid),
    app_private.export_teaching(uuid), app_private.export_invites(uuid), app_private.export_join_codes(uuid),
    app_private.export_messages(uuid), app_private.export_class_updates(uuid),
    app_private.delete_class_update_media(uuid), app_private.export_signups(uuid),
    app_private.export_conferences(uuid), app_private.export_iep_drafts(uuid),
    app_private.export_activity(uuid), app_private.delete_invites(uuid),
    app_private.delete_account(uuid, uuid) from public;
grant execute on function app_private.delete_account(uuid, uuid) to service_role;
revoke all on function public.export_my_data() from public, anon;
grant execute on function public.export_my_data() to authenticated;
