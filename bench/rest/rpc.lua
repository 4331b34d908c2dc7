-- wrk: a function call with named arguments.
wrk.method = "POST"
wrk.body = '{"p_a":2,"p_b":5}'
wrk.headers["Content-Type"] = "application/json"
wrk.headers["apikey"] = os.getenv("VELMORA_BENCH_KEY")
