#!/usr/bin/env python3
"""Posts recorded replays to a vantrel-server on loopback at a steady rate, each under a uid of
its own (so that each one could raise a verified best and is re-played), for a bounded time,
and prints what came back.

    replay_loader.py PORT RATE SECONDS REPLAY...     (the service password in BENCH_PASSWORD)

Bounded in count (RATE * SECONDS posts) and time (SECONDS, plus the answers still due, at most
a minute); loopback only. A post that is not answered 200 is counted by its status.
"""
import collections
import concurrent.futures
import http.client
import os
import sys
import threading
import time


def main():
    port, rate, seconds = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
    replays = [open(p, "rb").read() for p in sys.argv[4:]]
    password = os.environ["BENCH_PASSWORD"]
    local = threading.local()
    statuses = collections.Counter()
    latencies = []
    lock = threading.Lock()

    def post(n):
        conn = getattr(local, "conn", None)
        if conn is None:
            conn = local.conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
        body = replays[n % len(replays)]
        started = time.monotonic()
        try:
            conn.request("POST", f"/api/score/replay?appId=1&uid=replay-{n:08d}&username=Loader",
                         body=body, headers={"Password": password, "Content-Type": "application/octet-stream"})
            resp = conn.getresponse()
            resp.read()
            status = resp.status
        except OSError:
            local.conn = None
            status = 0
        with lock:
            statuses[status] += 1
            latencies.append(time.monotonic() - started)

    total = int(rate * seconds)
    start = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=64) as pool:
        for n in range(total):
            due = start + n / rate
            delay = due - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            pool.submit(post, n)
        sent = time.monotonic() - start
    latencies.sort()
    p = lambda q: latencies[min(len(latencies) - 1, int(q * len(latencies)))] * 1000 if latencies else 0
    print(f"replays: {total} posted in {sent:.1f} s ({total / sent:.0f}/s); answers {dict(sorted(statuses.items()))}; "
          f"latency median {p(0.5):.0f} ms, p99 {p(0.99):.0f} ms")


if __name__ == "__main__":
    main()
