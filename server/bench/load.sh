#!/usr/bin/env bash
# Load benchmark of vantrel-server: a board of PLAYERS (default 1,000,000) players, wrk with 64
# connections on loopback for the top five, then for submissions, then a static file of the
# same size as the top-five reply served by the server's own connection layer with no handler
# work (the ceiling). Prints req/s, p99 latency and the server's memory. Heavy: not part of the
# test suite.
#
#   server/bench/load.sh [PLAYERS] [SECONDS]
# BUILD (default build) names the build tree, so that one run can measure another build;
# CONNECTIONS (default 64) sets wrk's connections; SERVER_ARGS adds server options.
# REPLAY_RATE (default 0: none) posts that many recorded replays a second (the bot's runs of
# 30 to 60 s, recorded first with the game) for the server to verify while the top five is
# measured (server/bench/replay_loader.py). The board is of verified bests, seeded equal to the
# claimed ones; SERVER_ARGS="--board claimed" measures the claimed board.
set -euo pipefail
cd "$(dirname "$0")/../.."
PLAYERS=${1:-1000000}
SECONDS_EACH=${2:-15}
CONNECTIONS=${CONNECTIONS:-64}
THREADS=4
BUILD=${BUILD:-build}
PORT=${BENCH_PORT:-18080}
CEILING_PORT=$((PORT + 1))

if [ "$BUILD" = build ]; then
  bash scripts/install-deps.sh
  cmake -S . -B build -G Ninja >/dev/null
  cmake --build build -j6 --target vantrel-server vantrel-verify vantrel seed_board static_ceiling >/dev/null
fi

WORK=$(mktemp -d /tmp/vantrel-load-XXXXXX)
SERVER_PID=""
CEILING_PID=""
cleanup() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null || true
  [ -n "$CEILING_PID" ] && kill "$CEILING_PID" 2>/dev/null && wait "$CEILING_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# A password for this run only, in a file.
head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$WORK/password"
chmod 600 "$WORK/password"
export BENCH_PASSWORD
BENCH_PASSWORD=$(cat "$WORK/password")
export BENCH_PLAYERS=$PLAYERS

echo "seeding $PLAYERS players..."
"./$BUILD/server/seed_board" "$WORK/scores.db" "$PLAYERS" 1 seq both >/dev/null

REPLAY_RATE=${REPLAY_RATE:-0}
if [ "$REPLAY_RATE" != 0 ]; then
  echo "recording the bot's runs..."
  printf '{"scoreServerUrl": "http://127.0.0.1:0", "adsServerUrl": "http://127.0.0.1:0"}\n' > "$WORK/no-servers.json"
  for seed in 1 2 3 4 5 6 7 8; do
    "./$BUILD/vantrel" --headless --no-render --autoplay --frames $((1800 + seed * 225)) --seed "$seed" \
      --settings "$WORK/no-servers.json" --data-dir "$WORK/game-$seed" --record "$WORK/run-$seed.vrpl" >/dev/null 2>&1
  done
fi

# shellcheck disable=SC2086
"./$BUILD/server/vantrel-server" --port "$PORT" --db "$WORK/scores.db" --password-file "$WORK/password" \
  --address-rate 0 --uid-rate 0 ${SERVER_ARGS:-} 2>"$WORK/server.log" &
SERVER_PID=$!
for _ in $(seq 1 600); do
  grep -q "listening on" "$WORK/server.log" && break
  sleep 0.1
done
grep -q "listening on" "$WORK/server.log" || { echo "server did not start"; cat "$WORK/server.log"; exit 1; }

rss() { awk '/^VmRSS/ {printf "%.1f MB", $2 / 1024}' "/proc/$1/status"; }
peak() { awk '/^VmHWM/ {printf "%.1f MB", $2 / 1024}' "/proc/$1/status"; }
summary() {  # wrk output -> "N req/s, p99 X"
  awk '/Requests\/sec/ {rps=$2} /^ +99%/ {p99=$2} /Non-2xx/ {bad=$4}
       END {printf "%s req/s, p99 %s%s\n", rps, p99, (bad ? ", non-2xx " bad : "")}'
}
echo "server memory with the board loaded: $(rss $SERVER_PID)"

run_wrk() {  # name, wrk arguments...
  local name=$1; shift
  wrk -t"$THREADS" -c"$CONNECTIONS" -d"${SECONDS_EACH}s" --latency "$@" > "$WORK/$name.txt"
  printf '%-12s %s\n' "$name" "$(summary < "$WORK/$name.txt")"
}

LOADER_PID=""
if [ "$REPLAY_RATE" != 0 ]; then
  python3 server/bench/replay_loader.py "$PORT" "$REPLAY_RATE" "$((SECONDS_EACH + 2))" "$WORK"/run-*.vrpl \
    > "$WORK/replays.txt" &
  LOADER_PID=$!
  sleep 2  # the checks under way before the measure starts
fi
run_wrk "top five" -s server/bench/top.lua "http://127.0.0.1:$PORT"
if [ -n "$LOADER_PID" ]; then
  wait "$LOADER_PID"
  cat "$WORK/replays.txt"
fi
run_wrk "submissions" -s server/bench/submit.lua "http://127.0.0.1:$PORT"
echo "server memory after the runs: $(rss $SERVER_PID) (peak $(peak $SERVER_PID))"

# The ceiling: the top-five reply's own bytes, as a static file through the same connection layer.
mkdir -p "$WORK/static"
curl_reply=$(exec 3<>/dev/tcp/127.0.0.1/"$PORT"; printf 'GET /api/score/gethigherscore?appId=1&topN=5&score=1234 HTTP/1.1\r\nHost: x\r\nPassword: %s\r\nConnection: close\r\n\r\n' "$BENCH_PASSWORD" >&3; cat <&3)
printf '%s' "${curl_reply#*$'\r\n\r\n'}" > "$WORK/static/top.json"
"./$BUILD/server/static_ceiling" "$WORK/static" "$CEILING_PORT" 2>/dev/null &
CEILING_PID=$!
sleep 0.5
run_wrk "ceiling" "http://127.0.0.1:$CEILING_PORT/top.json"
echo "(top-five reply: $(wc -c < "$WORK/static/top.json") bytes; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg))"
