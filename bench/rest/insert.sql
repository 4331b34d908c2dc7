BEGIN;
SELECT set_config('role', 'anon', true), set_config('request.jwt.claims', '{"role":"anon"}', true), set_config('request.method', 'GET', true), set_config('request.path', '/rest/v1/x', true), set_config('request.headers', '{}', true);
INSERT INTO "public"."ct_students" AS "pgrst_target" ("name") SELECT "pgrst_rec"."name" FROM jsonb_array_elements('[{"name":"bench student"}]'::jsonb) WITH ORDINALITY AS "pgrst_body"("pgrst_elem", "pgrst_ord") CROSS JOIN LATERAL jsonb_populate_record(NULL::"public"."ct_students", "pgrst_elem") AS "pgrst_rec" ORDER BY "pgrst_ord";
COMMIT;
