-- 10,000 published listings from 10 sellers, with titles and descriptions drawn from teaching
-- words so that searches match a realistic share of them; sales and ratings spread so the sorts
-- have work to do. :'seller_ids' is a comma-separated list of account ids.
insert into public.seller_accounts (user_id, display_name)
select id::uuid, 'Bench seller ' || n
from unnest(string_to_array(:'seller_ids', ',')) with ordinality as s(id, n);
insert into public.seller_payouts (user_id, provider_account_id, charges_enabled)
select id::uuid, 'test_acct_bench_' || n, true
from unnest(string_to_array(:'seller_ids', ',')) with ordinality as s(id, n);

with words(w) as (
    select unnest(array['visual', 'schedule', 'reading', 'fluency', 'fractions', 'social', 'story', 'sensory',
                        'break', 'cards', 'goal', 'pack', 'data', 'sheet', 'token', 'board', 'writing', 'prompts',
                        'math', 'facts', 'communication', 'choice', 'routine', 'morning', 'behavior', 'chart',
                        'phonics', 'sight', 'words', 'transition', 'checklist', 'life', 'skills', 'money'])
), numbered as (select w, row_number() over () - 1 as i from words)
insert into public.listings (seller_id, title, description, kind, price_cents, grade_bands, goal_areas, status,
                             published_at, sales_count, rating_avg, rating_count)
select sellers[1 + g % array_length(sellers, 1)],
       initcap((select w from numbered where i = g % 34)) || ' ' || (select w from numbered where i = (g * 7) % 34)
           || ' ' || (select w from numbered where i = (g * 13) % 34) || ' set ' || g,
       'A classroom-ready ' || (select w from numbered where i = (g * 3) % 34) || ' resource with '
           || (select w from numbered where i = (g * 5) % 34) || ' activities, data sheets and a guide for families. #' || g,
       (array['resource', 'goal_pack', 'template', 'visual', 'guide'])[1 + g % 5],
       case when g % 3 = 0 then 0 else 100 + (g % 40) * 100 end,
       array[(array['PreK', 'K–2', '3–5', '6–8', '9–12', 'Transition'])[1 + g % 6]],
       array[(array['Reading', 'Writing', 'Math', 'Communication', 'Social-emotional', 'Behavior', 'Life skills', 'Motor'])[1 + g % 8]],
       'published', now() - make_interval(mins => g), (g * 37) % 500,
       case when g % 4 = 0 then null else 1 + ((g * 11) % 400) / 100.0 end, (g * 17) % 60
from generate_series(1, 10000) as g,
     lateral (select array_agg(id::uuid) as sellers from unnest(string_to_array(:'seller_ids', ',')) as id) s;
analyze public.listings;
