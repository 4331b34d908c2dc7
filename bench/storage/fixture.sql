-- The benchmark's bucket: each user writes and reads in the folder named by their id.
insert into storage.buckets (id, name, public) values ('bench', 'bench', false);
create policy bench_own_folder on storage.objects for all to authenticated
    using (bucket_id = 'bench' and (storage.foldername(name))[1] = (select auth.uid())::text)
    with check (bucket_id = 'bench' and (storage.foldername(name))[1] = (select auth.uid())::text);
