-- Accounts of the auth service. The `auth` schema, the API roles and auth.uid()/jwt()/role()
-- come from the earlier bootstrap files. Only the auth service reads and writes these tables,
-- as `auth_admin`, a role the server's login role switches to for the auth service's own
-- transactions; the API roles get no rights on them. Secrets (passwords, refresh tokens,
-- one-time tokens, authorisation codes) are stored only as hashes.

DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'auth_admin') THEN
    CREATE ROLE auth_admin NOLOGIN NOINHERIT;
  END IF;
END
$$;
GRANT auth_admin TO authenticator;

create table if not exists auth.users (
    id uuid primary key default gen_random_uuid(),
    aud text not null default 'authenticated',
    role text not null default 'authenticated',
    email text,
    encrypted_password text,
    email_confirmed_at timestamptz,
    confirmation_sent_at timestamptz,
    recovery_sent_at timestamptz,
    email_change text,
    email_change_sent_at timestamptz,
    last_sign_in_at timestamptz,
    raw_app_meta_data jsonb not null default '{"provider":"email","providers":["email"]}',
    raw_user_meta_data jsonb not null default '{}',
    is_anonymous boolean not null default false,
    banned_until timestamptz,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);
create unique index if not exists users_email_key on auth.users (lower(email)) where email is not null;

create table if not exists auth.identities (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null references auth.users (id) on delete cascade,
    provider text not null,
    provider_id text not null,
    identity_data jsonb not null default '{}',
    last_sign_in_at timestamptz,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now(),
    unique (provider, provider_id)
);
create index if not exists identities_user_id_idx on auth.identities (user_id);

create table if not exists auth.sessions (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null references auth.users (id) on delete cascade,
    aal text not null default 'aal1' check (aal in ('aal1', 'aal2')),
    -- Authentication methods as the tokens' `amr` claim lists them: [{method, timestamp}].
    amr jsonb not null default '[]',
    user_agent text,
    ip text,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now(),
    refreshed_at timestamptz
);
create index if not exists sessions_user_id_idx on auth.sessions (user_id);

-- Each refresh replaces the session's token by a new one whose `parent` is the old one; the old
-- row stays, revoked, so that presenting it again is recognised as reuse.
create table if not exists auth.refresh_tokens (
    id bigserial primary key,
    token_hash text not null unique,
    session_id uuid not null references auth.sessions (id) on delete cascade,
    user_id uuid not null references auth.users (id) on delete cascade,
    parent_id bigint references auth.refresh_tokens (id) on delete set null,
    revoked boolean not null default false,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);
create index if not exists refresh_tokens_session_id_idx on auth.refresh_tokens (session_id);

-- A PKCE flow: the challenge sent when an e-mail was requested, and later the single-use
-- authorisation code that /verify hands out and /token?grant_type=pkce redeems.
create table if not exists auth.flow_state (
    id uuid primary key default gen_random_uuid(),
    user_id uuid references auth.users (id) on delete cascade,
    code_challenge text not null,
    code_challenge_method text not null check (code_challenge_method in ('s256', 'plain')),
    authentication_method text not null,
    auth_code_hash text unique,
    auth_code_issued_at timestamptz,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);
create index if not exists flow_state_user_id_idx on auth.flow_state (user_id);

-- Tokens sent by e-mail: the link token and the six-digit code of the same message.
create table if not exists auth.one_time_tokens (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null references auth.users (id) on delete cascade,
    token_type text not null
        check (token_type in ('signup', 'recovery', 'invite', 'magiclink', 'email_change')),
    token_hash text not null unique,
    otp_hash text not null,
    relates_to text not null,  -- the address the message went to
    flow_state_id uuid references auth.flow_state (id) on delete set null,
    redirect_to text,
    created_at timestamptz not null default now(),
    expires_at timestamptz not null
);
create index if not exists one_time_tokens_user_id_idx on auth.one_time_tokens (user_id);
create index if not exists one_time_tokens_otp_idx on auth.one_time_tokens (otp_hash);

-- Second factors; filled by the two-step sign-in, read by every token answer (`user.factors`).
create table if not exists auth.mfa_factors (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null references auth.users (id) on delete cascade,
    friendly_name text,
    factor_type text not null check (factor_type in ('totp', 'webauthn')),
    status text not null default 'unverified' check (status in ('verified', 'unverified')),
    secret text,
    last_used_time_step bigint,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);
create index if not exists mfa_factors_user_id_idx on auth.mfa_factors (user_id);

-- The account in the shape the client reads (`session.user`, GET /user). Kept in SQL so that
-- every answer, and the stand-in answer for a repeated sign-up, is built the same way.
create or replace function auth.identity_json(i auth.identities) returns jsonb
language sql stable as $$
    select jsonb_build_object(
        'identity_id', i.id, 'id', i.provider_id, 'user_id', i.user_id,
        'identity_data', i.identity_data, 'provider', i.provider,
        'last_sign_in_at', i.last_sign_in_at, 'created_at', i.created_at,
        'updated_at', i.updated_at, 'email', i.identity_data ->> 'email')
$$;

create or replace function auth.user_json(u auth.users) returns jsonb
language sql stable as $$
    select jsonb_build_object(
        'id', u.id, 'aud', u.aud, 'role', u.role, 'email', coalesce(u.email, ''),
        'email_confirmed_at', u.email_confirmed_at, 'phone', '',
        'confirmed_at', u.email_confirmed_at, 'confirmation_sent_at', u.confirmation_sent_at,
        'recovery_sent_at', u.recovery_sent_at, 'new_email', u.email_change,
        'email_change_sent_at', u.email_change_sent_at, 'last_sign_in_at', u.last_sign_in_at,
        'app_metadata', u.raw_app_meta_data, 'user_metadata', u.raw_user_meta_data,
        'identities', coalesce((select jsonb_agg(auth.identity_json(i) order by i.created_at)
                                from auth.identities i where i.user_id = u.id), '[]'),
        'factors', coalesce((select jsonb_agg(jsonb_build_object(
                                 'id', f.id, 'friendly_name', f.friendly_name,
                                 'factor_type', f.factor_type, 'status', f.status,
                                 'created_at', f.created_at, 'updated_at', f.updated_at)
                                 order by f.created_at)
                             from auth.mfa_factors f where f.user_id = u.id), '[]'),
        'created_at', u.created_at, 'updated_at', u.updated_at, 'is_anonymous', u.is_anonymous)
$$;

revoke all on function auth.identity_json(auth.identities), auth.user_json(auth.users) from public;

revoke all on auth.users, auth.identities, auth.sessions, auth.refresh_tokens, auth.flow_state,
    auth.one_time_tokens, auth.mfa_factors from public;

grant usage on schema auth to auth_admin;
grant select, insert, update, delete on auth.users, auth.identities, auth.sessions,
    auth.refresh_tokens, auth.flow_state, auth.one_time_tokens, auth.mfa_factors to auth_admin;
grant usage on sequence auth.refresh_tokens_id_seq to auth_admin;
grant execute on function auth.identity_json(auth.identities), auth.user_json(auth.users) to auth_admin;
