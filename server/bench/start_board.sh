#!/usr/bin/env bash
# Start-up of vantrel-server on a large board: how long until it answers, the CPU that took, and
# its memory then. Seeds a SQLite database of PLAYERS players (default 10,000,000) with
# seed_board, then starts the server RUNS times (default 3) and prints each run and the median.
# "ready" is the wall time from exec to the first /healthz 200; "cpu" is the server's user +
# system time at that moment (it moves less with the other work on a shared machine).
# Heavy (the database is some 480 MB for ten million): not part of the test suite.
#
#   server/bench/start_board.sh [PLAYERS] [RUNS] [UIDS]
#
# UIDS is "seq" (player-0000000 ..., what load.sh seeds) or "hex" (32 hex digits, the game's).
# BOARD_DB=FILE keeps the seeded database there and reuses it when it was seeded alike;
# SERVER=EXE measures another build of the server.
set -euo pipefail
cd "$(dirname "$0")/../.."
PLAYERS=${1:-10000000}
RUNS=${2:-3}
UIDS=${3:-seq}
PORT=${BENCH_PORT:-18090}

if [ -z "${SERVER:-}" ]; then
  cmake -S . -B build -G Ninja >/dev/null
  cmake --build build -j6 --target vantrel-server seed_board >/dev/null
  SERVER=./build/server/vantrel-server
fi

WORK=$(mktemp -d /tmp/vantrel-start-XXXXXX)
SERVER_PID=""
cleanup() {
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

DB=${BOARD_DB:-$WORK/scores.db}
# What a kept database holds is noted beside it.
if [ ! -f "$DB" ] || [ "$(cat "$DB.seeded" 2>/dev/null)" != "$PLAYERS $UIDS" ]; then
  rm -f "$DB" "$DB-wal" "$DB-shm" "$DB.seeded"
  echo "seeding $PLAYERS players ($UIDS uids) into $DB..."
  ./build/server/seed_board "$DB" "$PLAYERS" 1 "$UIDS" >/dev/null
  echo "$PLAYERS $UIDS" > "$DB.seeded"
fi
head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$WORK/password"
chmod 600 "$WORK/password"
# Read once so that every run starts from the system's file cache alike.
cat "$DB" > /dev/null

ticks=$(getconf CLK_TCK)
results=()
for run in $(seq 1 "$RUNS"); do
  start=$(date +%s%N)
  "$SERVER" --port "$PORT" --db "$DB" --password-file "$WORK/password" --ads "" \
    --address-rate 0 --uid-rate 0 2>"$WORK/server.log" &
  SERVER_PID=$!
  for _ in $(seq 1 12000); do
    curl -sf -o /dev/null "http://127.0.0.1:$PORT/healthz" && break
    kill -0 "$SERVER_PID" 2>/dev/null || { cat "$WORK/server.log"; exit 1; }
    sleep 0.01
  done
  ready=$(( ($(date +%s%N) - start) / 1000000 ))
  cpu=$(awk -v t="$ticks" '{printf "%d", ($14 + $15) * 1000 / t}' "/proc/$SERVER_PID/stat")
  rss=$(awk '/^VmRSS/ {printf "%d", $2 / 1024}' "/proc/$SERVER_PID/status")
  hwm=$(awk '/^VmHWM/ {printf "%d", $2 / 1024}' "/proc/$SERVER_PID/status")
  printf 'run %d: ready %d ms, cpu %d ms, memory %d MB (peak %d MB)\n' "$run" "$ready" "$cpu" "$rss" "$hwm"
  results+=("$ready $cpu $rss $hwm")
  kill "$SERVER_PID"; wait "$SERVER_PID" || true
  SERVER_PID=""
done
median() { printf '%s\n' "${results[@]}" | awk -v c="$1" '{print $c}' | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
printf 'median of %d, %d players: ready %d ms, cpu %d ms, memory %d MB (peak %d MB)\n' \
  "$RUNS" "$PLAYERS" "$(median 1)" "$(median 2)" "$(median 3)" "$(median 4)"
echo "($(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg))"
