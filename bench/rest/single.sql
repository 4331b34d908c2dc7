BEGIN;
SELECT set_config('role', 'anon', true), set_config('request.jwt.claims', '{"role":"anon"}', true), set_config('request.method', 'GET', true), set_config('request.path', '/rest/v1/x', true), set_config('request.headers', '{}', true);
SELECT NULL::bigint, count(*), coalesce(json_agg("pgrst_row"), '[]')::text FROM (SELECT "t0"."id" AS "id", "t0"."title" AS "title", "t0"."status" AS "status" FROM "public"."ct_posts" AS "t0" WHERE "t0"."id" = '1'::bigint) AS "pgrst_row";
COMMIT;
