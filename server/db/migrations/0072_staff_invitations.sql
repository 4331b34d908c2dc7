-- Staff invitations by e-mail address, made by the `invite-staff` server function as the caller.
-- The function mails the links after this transaction commits; the codes work without the mail.

-- An address as a person types it into a mail program's "To" field, without a display name:
-- at most 254 characters, a local part of at most 64, and a domain name.
create or replace function public.is_mail_address(p_address text) returns boolean
language sql immutable set search_path = ''
as $$
  select length(p_address) <= 254
     and p_address ~ '^[a-z0-9.!#$%&''*+/=?^_`{|}~-]{1,64}@[^@]+$'
     and public.is_domain_name(split_part(p_address, '@', 2))
$$;

-- One result per distinct address (any case), in the order given: `invited` with its code,
-- `already_member` (active or paused), `invalid_email` or `domain_not_allowed`. The whole request is
-- refused (nothing written) when the caller may not grant the role or school, when it holds no
-- address or more than 200.
create or replace function app_private.invite_staff(p_org uuid, p_emails text[], p_role text, p_school uuid)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    me uuid := public.caller_id();
    my_role text;
    my_school uuid;
    allowed text[];
    entry record;
    address text;
    domain text;
    new_code text;
    results jsonb := '[]';
begin
    if p_org is null then
        raise exception 'Choose a workspace.' using errcode = '22023';
    end if;
    my_role := public.require_admin(p_org);
    if p_role is null or p_role not in ('district_admin', 'school_admin', 'sped_coordinator', 'case_manager',
                                        'service_provider', 'gen_ed_teacher', 'para') then
        raise exception 'Choose a staff role.' using errcode = '22023';
    end if;
    if p_school is not null and not exists (
        select 1 from public.schools s where s.id = p_school and s.org_id = p_org) then
        raise exception 'That school is not part of this workspace.' using errcode = '22023';
    end if;
    if p_role = 'school_admin' and p_school is null then
        raise exception 'Choose a school for a school admin.' using errcode = '22023';
    end if;
    if my_role = 'school_admin' then
        select m.school_id into my_school from public.memberships m where m.org_id = p_org and m.user_id = me;
        if p_role in ('district_admin', 'school_admin') or p_school is distinct from my_school then
            raise exception 'School admins invite staff without admin rights to their own school.'
                using errcode = '42501';
        end if;
    end if;
    if coalesce(cardinality(p_emails), 0) = 0 or not exists (
        select 1 from unnest(p_emails) e where trim(coalesce(e, '')) <> '') then
        raise exception 'Add at least one email address.' using errcode = '22023';
    end if;
    if cardinality(p_emails) > 200 then
        raise exception 'Invite at most 200 people at a time.' using errcode = '22023';
    end if;

    -- One invitation round per workspace at a time, so that two administrators inviting the
    -- same address leave one live code.
    perform pg_advisory_xact_lock(hashtextextended(p_org::text, 19));
    select o.email_domains into allowed from public.organizations o where o.id = p_org;

    for entry in
        select lower(trim(e)) as cleaned, min(n) as first
        from unnest(p_emails) with ordinality as t(e, n)
        where trim(coalesce(e, '')) <> ''
        group by lower(trim(e))
        order by min(n)
    loop
        address := entry.cleaned;
        domain := split_part(address, '@', 2);
        if not public.is_mail_address(address) then
            results := results || jsonb_build_array(jsonb_build_object(
                'email', left(address, 254), 'status', 'invalid_email', 'code', null, 'emailed', false));
        elsif public.is_personal_mail_domain(domain)
              or (cardinality(allowed) > 0 and domain <> all (allowed)) then
            results := results || jsonb_build_array(jsonb_build_object(
                'email', address, 'status', 'domain_not_allowed', 'code', null, 'emailed', false));
        elsif exists (select 1 from public.memberships m join auth.users u on u.id = m.user_id
                      where m.org_id = p_org and lower(u.email) = address) then
            results := results || jsonb_build_array(jsonb_build_object(
                'email', address, 'status', 'already_member', 'code', null, 'emailed', false));
        else
            update public.invites set revoked_at = now()
            where org_id = p_org and email = address and role <> 'guardian'
              and accepted_at is null and revoked_at is null and expires_at > now();
            insert into public.invites (org_id, role, school_id, email, created_by)
            values (p_org, p_role, p_school, address, me)
            returning code into new_code;
            results := results || jsonb_build_array(jsonb_build_object(
                'email', address, 'status', 'invited', 'code', new_code, 'emailed', false));
        end if;
    end loop;
    return jsonb_build_object('results', results,
                              'workspace', (select o.name from public.organizations o where o.id = p_org),
                              'inviter', (select p.full_name from public.profiles p where p.id = me));
end
$$;

revoke all on function public.is_mail_address(text) from public, anon, authenticated;
revoke execute on function app_private.invite_staff(uuid, text[], text, uuid) from public;
grant execute on function app_private.invite_staff(uuid, text[], text, uuid) to authenticated;
