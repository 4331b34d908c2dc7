BEGIN;
SELECT set_config('role', 'anon', true), set_config('request.jwt.claims', '{"role":"anon"}', true), set_config('request.method', 'GET', true), set_config('request.path', '/rest/v1/x', true), set_config('request.headers', '{}', true);
SELECT to_json("t0")::text FROM json_to_record('{"p_a":2,"p_b":5}'::json) AS "pgrst_args"("p_a" integer, "p_b" integer) CROSS JOIN LATERAL "public"."ct_add"("p_a" => "pgrst_args"."p_a", "p_b" => "pgrst_args"."p_b") AS "t0";
COMMIT;
