#!/usr/bin/env bash
# Slow-client benchmark of vantrel-server on loopback: a board of PLAYERS (default 1,000,000),
# IDLE keep-alive connections and DRIP connections that send a byte a second (default 5,000
# each), a fresh client's top five on new connections beside them (3,000 requests: answered,
# p50, p99, slowest), then SIGTERM with the slow connections still held (time to exit).
# Bounded in count and time (slow_clients.py); not part of the test suite.
#
#   server/bench/slow_clients.sh [IDLE] [DRIP] [PLAYERS]
# BUILD (default build) names the build tree, so the same run can measure another build;
# SERVER_ARGS adds options to the server's command line (default: idle and header deadlines
# past the run's end, so that every slow connection really stays open while the fresh client
# is measured; give SERVER_ARGS=" " for the server's own deadlines); REQUESTS sets the fresh
# client's count.
set -euo pipefail
cd "$(dirname "$0")/../.."
IDLE=${1:-5000}
DRIP=${2:-5000}
PLAYERS=${3:-1000000}
BUILD=${BUILD:-build}
PORT=${BENCH_PORT:-18090}

if [ "$BUILD" = build ]; then
  bash scripts/install-deps.sh
  cmake -S . -B build -G Ninja >/dev/null
  cmake --build build -j6 --target vantrel-server seed_board >/dev/null
fi

WORK=$(mktemp -d /tmp/vantrel-slow-XXXXXX)
SERVER_PID=""
cleanup() {
  [ -n "$SERVER_PID" ] && kill -9 "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$WORK/password"
chmod 600 "$WORK/password"
export BENCH_PASSWORD
BENCH_PASSWORD=$(cat "$WORK/password")

echo "seeding $PLAYERS players..."
"./$BUILD/server/seed_board" "$WORK/scores.db" "$PLAYERS" >/dev/null

# 10,000 connections and more need the descriptors: the server raises its own soft limit to
# the hard one; this shell's children get the hard one too.
ulimit -n "$(ulimit -Hn)"
# shellcheck disable=SC2086
"./$BUILD/server/vantrel-server" --port "$PORT" --db "$WORK/scores.db" --password-file "$WORK/password" \
  --address-rate 0 --uid-rate 0 --ads "" ${SERVER_ARGS:---idle-timeout-ms 600000 --header-timeout-ms 600000} \
  2>"$WORK/server.log" &
SERVER_PID=$!
for _ in $(seq 1 600); do
  grep -q "listening on" "$WORK/server.log" && break
  sleep 0.1
done
grep -q "listening on" "$WORK/server.log" || { echo "server did not start"; cat "$WORK/server.log"; exit 1; }

echo "($(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg))"
python3 server/bench/slow_clients.py --port "$PORT" --idle "$IDLE" --drip "$DRIP" --requests "${REQUESTS:-3000}" \
  --pid "$SERVER_PID"
wait "$SERVER_PID" 2>/dev/null && echo "server exit status 0" || echo "server exit status $?"
SERVER_PID=""
grep -v '^\(GET\|POST\) ' "$WORK/server.log" | tail -n 3
