-- wrk: one-row inserts, as the client's insert() sends them.
wrk.method = "POST"
wrk.body = '{"name":"bench student"}'
wrk.headers["Content-Type"] = "application/json"
wrk.headers["apikey"] = os.getenv("VELMORA_BENCH_KEY")
