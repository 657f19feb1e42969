-- wrk: the game's top-five request with its headers.
wrk.method = "GET"
wrk.path = "/api/score/gethigherscore?appId=1&topN=5&score=1234"
wrk.headers["accept"] = "application/json"
wrk.headers["accept-encoding"] = "gzip, deflate"
wrk.headers["accept-language"] = "en-US,en;q=0.8"
wrk.headers["UserName"] = "Android"
wrk.headers["Password"] = os.getenv("BENCH_PASSWORD")
