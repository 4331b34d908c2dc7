-- Buckets and objects of the storage service. Object bytes live on disk; these rows make them
-- visible, and row-level security on storage.objects decides who may read, add, replace and
-- remove them, exactly as for tables. Features add their policies (usually on the first segment
-- of the name: `(storage.foldername(name))[1] = (select auth.uid())::text`).

create table if not exists storage.buckets (
    id text primary key,
    name text not null unique,
    public boolean not null default false,
    file_size_limit bigint check (file_size_limit is null or file_size_limit > 0),
    allowed_mime_types text[],
    owner uuid,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);

create table if not exists storage.objects (
    id uuid primary key default gen_random_uuid(),
    bucket_id text not null references storage.buckets (id),
    name text not null,
    owner uuid default auth.uid(),
    -- The server's own name of the file holding the bytes; never shown to clients.
    file_key text not null check (file_key ~ '^[0-9a-f]{32}$'),
    content_type text not null default 'application/octet-stream',
    size bigint not null default 0,
    cache_control text,
    metadata jsonb,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now(),
    last_accessed_at timestamptz not null default now(),
    unique (bucket_id, name)
);
create index if not exists objects_bucket_name_prefix_idx on storage.objects (bucket_id, name text_pattern_ops);

-- The segments of an object's folder: 'a/b/c.pdf' → {a,b}.
create or replace function storage.foldername(name text) returns text[]
language sql immutable as $$
    select (string_to_array(name, '/'))[1:greatest(array_length(string_to_array(name, '/'), 1) - 1, 0)]
$$;

create or replace function storage.filename(name text) returns text
language sql immutable as $$
    select (string_to_array(name, '/'))[array_length(string_to_array(name, '/'), 1)]
$$;

create or replace function storage.extension(name text) returns text
language sql immutable as $$
    select case when storage.filename(name) like '%.%'
                then lower(regexp_replace(storage.filename(name), '^.*\.', '')) else '' end
$$;

alter table storage.buckets enable row level security;
alter table storage.objects enable row level security;

-- Bucket settings are not secret: everyone may read them; only the service role changes them.
drop policy if exists buckets_readable on storage.buckets;
create policy buckets_readable on storage.buckets for select using (true);

revoke all on storage.buckets, storage.objects from public;
grant select on storage.buckets to anon, authenticated;
grant all on storage.buckets, storage.objects to service_role;
grant select, insert, update, delete on storage.objects to anon, authenticated;
grant execute on function storage.foldername(text), storage.filename(text), storage.extension(text)
    to anon, authenticated, service_role;
