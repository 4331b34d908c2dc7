-- Revoking a join code is final. The API may set `revoked_at` (see the column grant on invites),
-- but without this rule the same right would let anyone who may revoke a code clear the mark
-- again or move it, reviving a code that was withdrawn, perhaps because it had reached the wrong
-- person. A revoked code stays revoked, with its original time; to invite again, make a new one.
create or replace function public.keep_invite_revoked() returns trigger
language plpgsql set search_path = ''
as $$
begin
    if old.revoked_at is not null and new.revoked_at is distinct from old.revoked_at then
        raise exception 'This code was revoked. Make a new one to invite again.' using errcode = '42501';
    end if;
    return new;
end
$$;

create trigger invites_keep_revoked
    before update of revoked_at on public.invites
    for each row execute function public.keep_invite_revoked();
