-- Two-step sign-in: challenges of the authenticator factors in auth.mfa_factors (20_auth.sql).
-- A factor's `secret` is sealed by the server with a key the database never sees, and
-- `last_used_time_step` is the 30-second step of the newest accepted code, so a code is taken
-- once only. Like the rest of the auth schema, only auth_admin may touch these rows: the API
-- roles (anon, authenticated, service_role) have no rights on them at all.

create table if not exists auth.mfa_challenges (
    id uuid primary key default gen_random_uuid(),
    factor_id uuid not null references auth.mfa_factors (id) on delete cascade,
    created_at timestamptz not null default now(),
    expires_at timestamptz not null
);
create index if not exists mfa_challenges_factor_id_idx on auth.mfa_challenges (factor_id);

revoke all on auth.mfa_challenges from public;
revoke all on auth.mfa_challenges, auth.mfa_factors from anon, authenticated, service_role;
grant select, insert, update, delete on auth.mfa_challenges to auth_admin;
