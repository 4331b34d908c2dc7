wrk.headers["apikey"] = os.getenv("VELMORA_BENCH_KEY")
