#!/usr/bin/env python3
"""Slow and idle clients against a vantrel-server on loopback, and a fresh client beside them.

Opens IDLE keep-alive connections (each sends one request, reads the answer, then says nothing)
and DRIP connections (each sends a request one byte a second, never finishing), spread over
loopback source addresses 127.0.1.1 upwards, PER_ADDRESS connections each, so that a cap of
connections per address does not refuse them. While they are held, a fresh client on
127.0.0.1 asks for the top five REQUESTS times, each on a new connection, and the script prints
how many were answered, p50, p99 and the slowest. With --pid, it then sends SIGTERM to that
process and prints how long it took to exit.

Bounded: every connection is to loopback, the fresh client's requests are counted, and the
whole run stops after --hold-limit seconds whatever happens.

  slow_clients.py --port P [--idle N] [--drip N] [--requests M] [--pid PID]
"""
import argparse
import asyncio
import multiprocessing
import os
import resource
import signal
import socket
import sys
import time


def raise_fd_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    return hard


def headers(password):
    return ("accept: application/json\r\naccept-encoding: gzip, deflate\r\n"
            "accept-language: en-US,en;q=0.8\r\nUserName: Android\r\nPassword: %s\r\n" % password)


def top_request(password):
    return ("GET /api/score/gethigherscore?appId=1&topN=5&score=1234 HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
            headers(password) + "\r\n").encode()


async def hold(args, ready, done):
    """Opens the slow connections, reports how many are up, holds them until `done` is set."""
    loop = asyncio.get_running_loop()
    request = top_request(args.password)
    writers = []
    failed = 0
    opening = asyncio.Semaphore(256)

    def source(i):
        n = i // args.per_address
        return "127.0.%d.%d" % (1 + n // 250, 1 + n % 250)

    async def open_one(i):
        nonlocal failed
        async with opening:
            try:
                reader, writer = await asyncio.wait_for(
                    asyncio.open_connection("127.0.0.1", args.port, local_addr=(source(i), 0)), 5)
            except (OSError, asyncio.TimeoutError):
                failed += 1
                return None
        return reader, writer

    async def idle(i):
        c = await open_one(i)
        if not c:
            return
        reader, writer = c
        writers.append(writer)
        try:
            writer.write(request)
            await writer.drain()
            # The answer, then nothing more from this side.
            await asyncio.wait_for(reader.read(65536), 5)
        except (OSError, asyncio.TimeoutError):
            pass

    async def drip(i):
        c = await open_one(i)
        if not c:
            return
        reader, writer = c
        writers.append(writer)
        try:
            for byte in request:
                writer.write(bytes([byte]))
                await writer.drain()
                await asyncio.sleep(1)
                if done.is_set():
                    return
        except OSError:
            pass

    tasks = [loop.create_task(idle(i)) for i in range(args.idle)]
    tasks += [loop.create_task(drip(args.idle + i)) for i in range(args.drip)]
    # Up once every connection has been tried (idle ones have had their answer or given up).
    start = time.monotonic()
    while time.monotonic() - start < 60:
        await asyncio.sleep(0.2)
        opened = len(writers) + failed
        if opened >= args.idle + args.drip:
            break
    await asyncio.sleep(2)
    ready.put((len(writers), failed))
    deadline = time.monotonic() + args.hold_limit
    while not done.is_set() and time.monotonic() < deadline:
        await asyncio.sleep(0.1)
    for t in tasks:
        t.cancel()
    for w in writers:
        w.transport.abort()


def holder(args, ready, done):
    raise_fd_limit()
    asyncio.run(hold(args, ready, done))


def fresh_client(args):
    """REQUESTS top fives, each on a new connection; their times in ms, None for no answer."""
    request = top_request(args.password)
    times = []
    for _ in range(args.requests):
        t0 = time.perf_counter()
        try:
            s = socket.create_connection(("127.0.0.1", args.port), timeout=2)
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            s.sendall(request)
            got = b""
            while b"\r\n\r\n" not in got or not complete(got):
                chunk = s.recv(65536)
                if not chunk:
                    break
                got += chunk
            s.close()
            times.append((time.perf_counter() - t0) * 1000 if got.startswith(b"HTTP/1.1 200") else None)
        except OSError:
            times.append(None)
    return times


def complete(got):
    head, _, body = got.partition(b"\r\n\r\n")
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            return len(body) >= int(line.split(b":")[1])
    return False


def percentile(sorted_ms, p):
    return sorted_ms[min(len(sorted_ms) - 1, int(len(sorted_ms) * p))]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--idle", type=int, default=5000)
    p.add_argument("--drip", type=int, default=5000)
    p.add_argument("--per-address", type=int, default=100)
    p.add_argument("--requests", type=int, default=3000)
    p.add_argument("--pid", type=int, default=0)
    p.add_argument("--hold-limit", type=float, default=300)
    args = p.parse_args()
    args.password = os.environ["BENCH_PASSWORD"]

    ctx = multiprocessing.get_context("fork")
    ready, done = ctx.Queue(), ctx.Event()
    proc = ctx.Process(target=holder, args=(args, ready, done))
    proc.start()
    held, failed = ready.get(timeout=120)
    print("slow connections held: %d (idle %d, drip %d asked; %d not opened)" %
          (held, args.idle, args.drip, failed))
    t0 = time.monotonic()
    times = fresh_client(args)
    answered = sorted(t for t in times if t is not None)
    took = time.monotonic() - t0
    if answered:
        print("fresh client, top five on a new connection: %d of %d answered in %.1f s; "
              "p50 %.2f ms, p99 %.2f ms, max %.2f ms" %
              (len(answered), len(times), took, percentile(answered, 0.5), percentile(answered, 0.99),
               answered[-1]))
    else:
        print("fresh client: none of %d answered in %.1f s" % (len(times), took))
    if args.pid:
        t1 = time.monotonic()
        os.kill(args.pid, signal.SIGTERM)
        while time.monotonic() - t1 < 60:
            try:
                os.kill(args.pid, 0)
            except ProcessLookupError:
                break
            # A zombie child of the calling shell counts as gone.
            try:
                with open("/proc/%d/stat" % args.pid) as f:
                    if f.read().split(")")[-1].split()[0] == "Z":
                        break
            except OSError:
                break
            time.sleep(0.005)
        print("SIGTERM with the slow connections held: exited after %.2f s" % (time.monotonic() - t1))
    done.set()
    proc.join(timeout=30)
    if proc.is_alive():
        proc.terminate()
    return 0


if __name__ == "__main__":
    sys.exit(main())
