wrk.headers["apikey"] = os.getenv("VELMORA_BENCH_KEY")
wrk.headers["Authorization"] = "Bearer " .. os.getenv("VELMORA_BENCH_TOKEN")
