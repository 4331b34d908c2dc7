-- The benchmark's table: rows every signed-in user may read, so each delivery still passes the
-- per-subscriber row check. `sent_ms` is the writer's clock (milliseconds, with fractions) when the row was sent.
create table public.bench_feed (
    id bigserial primary key,
    room text not null,
    sent_ms double precision not null
);
alter table public.bench_feed enable row level security;
create policy bench_feed_read on public.bench_feed for select to authenticated using (true);
create policy bench_feed_write on public.bench_feed for insert to authenticated with check (true);
