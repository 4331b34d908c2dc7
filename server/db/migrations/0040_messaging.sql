-- Messaging: private conversations between a workspace's staff and families, their messages,
-- protected (IEP and medical) texts kept out of every readable row, and what each member has read.
--
-- Who reads a conversation, its members and its messages (one helper, can_read_conversation, used
-- by every policy, procedure and realtime check):
--   * its members, through has_workspace_access;
--   * about a student, a family member only while they are the student's guardian with access
--     (restricted, removed or the student archived: nothing, at once), and staff only while the
--     student is not archived (the conversation comes back on restore);
--   * nobody else: not coordinators, administrators or class teachers who are not members.
-- The API roles only read; every write goes through the procedures of the next migration.

create table public.conversations (
    id uuid primary key default gen_random_uuid(),
    org_id uuid not null references public.organizations (id) on delete cascade,
    kind text not null check (kind in ('staff', 'family')),
    title text check (title = trim(title) and length(title) between 1 and 120),
    student_id uuid references public.students (id) on delete cascade,
    last_message_at timestamptz,
    -- Not a profile reference, so that `profiles(...)` embeds stay unambiguous.
    created_by uuid references auth.users (id) on delete set null,
    created_at timestamptz not null default now()
);
create index conversations_org_last_idx on public.conversations (org_id, last_message_at desc nulls last);
create index conversations_student_idx on public.conversations (student_id) where student_id is not null;

create table public.conversation_members (
    conversation_id uuid not null references public.conversations (id) on delete cascade,
    user_id uuid not null references public.profiles (id) on delete cascade,
    last_read_at timestamptz,
    created_at timestamptz not null default now(),
    primary key (conversation_id, user_id)
);
create index conversation_members_user_idx on public.conversation_members (user_id);

create table public.messages (
    id uuid primary key default gen_random_uuid(),
    conversation_id uuid not null references public.conversations (id) on delete cascade,
    -- Always the conversation's workspace (trigger below).
    org_id uuid not null references public.organizations (id) on delete cascade,
    -- A deleted account's messages stay with the school, without a name.
    sender_id uuid references public.profiles (id) on delete set null,
    body text check (length(body) <= 8000),
    sensitivity text not null default 'normal' check (sensitivity in ('normal', 'iep', 'medical')),
    urgent boolean not null default false,
    is_auto_reply boolean not null default false,
    source_language text not null default 'en' check (
        source_language in ('en', 'es', 'zh', 'zh-Hant', 'vi', 'ar', 'tl', 'ko', 'ru', 'ht', 'pt',
                            'fr', 'so', 'hmn', 'uk', 'ps', 'fa', 'sw', 'ja', 'hi')),
    translations jsonb check (translations is null or jsonb_typeof(translations) = 'object'),
    created_at timestamptz not null default clock_timestamp(),
    edited_at timestamptz,
    deleted_at timestamptz,
    -- A protected message's text lives only in app_private.sensitive_message_texts.
    constraint messages_protected_text_hidden check (
        sensitivity = 'normal' or (body is null and translations is null))
);
create index messages_conversation_created_idx on public.messages (conversation_id, created_at desc);
create index messages_retention_idx on public.messages (org_id, created_at) where deleted_at is null;

-- A message always belongs to its conversation's workspace, whatever a writer sets; so a
-- classroom's move (conversations first, by name) carries the messages along.
create or replace function public.message_takes_conversation_org() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    select c.org_id into new.org_id from public.conversations c where c.id = new.conversation_id;
    return new;
end
$$;

create trigger messages_org_of_conversation
    before insert or update of org_id, conversation_id on public.messages
    for each row execute function public.message_takes_conversation_org();
revoke all on function public.message_takes_conversation_org() from public, anon, authenticated, service_role;

-- Protected texts. No API role may read or change this table, and realtime never carries it: it
-- is outside the exposed schema. Only get_sensitive_message hands a text out, and logs it.
create table app_private.sensitive_message_texts (
    message_id uuid primary key references public.messages (id) on delete cascade,
    body text not null check (length(body) between 1 and 8000),
    translations jsonb check (translations is null or jsonb_typeof(translations) = 'object')
);
revoke all on app_private.sensitive_message_texts from public, anon, authenticated, service_role;

-- Whether the caller may read the conversation (the rules at the top of this file).
create or replace function public.can_read_conversation(p_conversation uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select coalesce((
    select public.has_workspace_access(c.org_id)
       and case
             when c.student_id is null then true
             when public.active_role(c.org_id) = 'guardian' then public.is_student_guardian(c.student_id)
             else exists (select 1 from public.students s where s.id = c.student_id and s.archived_at is null)
           end
    from public.conversations c
    join public.conversation_members m on m.conversation_id = c.id and m.user_id = (select auth.uid())
    where c.id = p_conversation), false)
$$;

alter table public.conversations enable row level security;
alter table public.conversation_members enable row level security;
alter table public.messages enable row level security;

create policy conversations_read on public.conversations
    for select to authenticated
    using (public.can_read_conversation(id));

create policy conversation_members_read on public.conversation_members
    for select to authenticated
    using (public.can_read_conversation(conversation_id));

create policy messages_read on public.messages
    for select to authenticated
    using (public.can_read_conversation(conversation_id));

revoke all on public.conversations, public.conversation_members, public.messages from anon, authenticated, service_role;
grant select on public.conversations, public.conversation_members, public.messages to authenticated;
grant all on public.conversations, public.conversation_members, public.messages to service_role;
revoke all on function public.can_read_conversation(uuid) from public, anon;
grant execute on function public.can_read_conversation(uuid) to authenticated, service_role;
