-- Delivering app_private.outgoing_mail. The server's mail job takes due rows with
-- `take_outgoing_mail`, which locks them (skipping rows another server holds), hands each to its
-- mailer, and reports each outcome with `finish_outgoing_mail` in the same transaction: so a
-- message is marked sent exactly when its batch commits, and two servers never send one row.
-- A failed send is tried again later, each wait twice as long as the one before (one minute at
-- first, at most six hours); the row stays until it is sent.

alter table app_private.outgoing_mail
    add column attempts integer not null default 0 check (attempts >= 0),
    add column next_attempt_at timestamptz not null default now();

drop index if exists app_private.outgoing_mail_unsent_idx;
create index outgoing_mail_due_idx on app_private.outgoing_mail (next_attempt_at) where sent_at is null;

-- The due messages, oldest first, at most p_batch, each with the address it goes to now (null
-- when the account has none). The rows stay locked until the caller's transaction ends.
create or replace function app_private.take_outgoing_mail(p_batch integer)
returns table (id uuid, email text, kind text, subject text, body text, link text, attempts integer)
language sql security definer set search_path = ''
as $$
  with due as (
      select m.id from app_private.outgoing_mail m
      where m.sent_at is null and m.next_attempt_at <= now()
      order by m.next_attempt_at
      limit greatest(p_batch, 0)
      for update skip locked
  )
  select m.id, u.email::text, m.kind, m.subject, m.body, m.link, m.attempts
  from due
  join app_private.outgoing_mail m on m.id = due.id
  left join auth.users u on u.id = m.user_id
  order by m.next_attempt_at
$$;

-- Records how sending one message went: sent, or failed and due again after the back-off.
create or replace function app_private.finish_outgoing_mail(p_id uuid, p_sent boolean) returns void
language sql security definer set search_path = ''
as $$
  update app_private.outgoing_mail m
  set sent_at = case when p_sent then now() end,
      attempts = m.attempts + case when p_sent then 0 else 1 end,
      next_attempt_at = case when p_sent then m.next_attempt_at
                             else now() + least(interval '1 minute' * power(2, least(m.attempts, 20)),
                                                interval '6 hours') end
  where m.id = p_id and m.sent_at is null
$$;

revoke all on function app_private.take_outgoing_mail(integer), app_private.finish_outgoing_mail(uuid, boolean)
    from public;
grant execute on function app_private.take_outgoing_mail(integer), app_private.finish_outgoing_mail(uuid, boolean)
    to service_role;
