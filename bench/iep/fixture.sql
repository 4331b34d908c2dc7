-- The benchmark's yardstick: a table shaped like a draft's sections, with a row-level rule of the
-- same kind (the owner only) but no triggers, so an update of it shows what a plain write costs.
create table public.bench_plain_sections (
    id uuid primary key default gen_random_uuid(),
    owner_id uuid not null,
    content text not null default '',
    notes text not null default '',
    updated_at timestamptz not null default now()
);
alter table public.bench_plain_sections enable row level security;
create policy bench_plain_owner on public.bench_plain_sections for all to authenticated
    using (owner_id = (select auth.uid())) with check (owner_id = (select auth.uid()));
grant select, update on public.bench_plain_sections to authenticated;
