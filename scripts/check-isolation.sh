#!/usr/bin/env bash
# Shows that the test suite talks to no server it did not start, and that same-seed runs agree
# however the network's timing falls. In a private network namespace (so other people's
# programs on this machine neither see nor disturb it) a listener on the player's default
# server address, 127.0.0.1:8080, logs every connection while:
#   1. a player's run with the shipped settings connects to it (the listener works),
#   2. the whole ctest suite runs: it must make no connection,
#   3. the game's benchmark and the window measurement run briefly: no connection either,
#   4. PARALLEL copies of the same-seed tests run REPEATS times each beside PARALLEL busy loops:
#      every repeat must pass, and still no connection.
# Usage (as root, after a build): bash scripts/check-isolation.sh [BUILD] [REPEATS] [PARALLEL]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
REPEATS=${2:-20}
PARALLEL=${3:-6}
if [ "${VANTREL_ISOLATED:-}" != 1 ]; then
    exec unshare --net env VANTREL_ISOLATED=1 bash "$0" "$@"
fi
ip link set lo up
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

WORK=$(mktemp -d)
PIDS=()
cleanup() {
    for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

LOG=$WORK/connections.log
: >"$LOG"
python3 -c 'import socket, sys
log = open(sys.argv[1], "a", buffering=1)
srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", 8080))
srv.listen(128)
print("listening", flush=True)
while True:
    c, peer = srv.accept()
    c.settimeout(0.5)
    try:
        first = c.recv(200).split(b"\r\n", 1)[0].decode("latin-1")
    except OSError:
        first = ""
    log.write("%s:%d %s\n" % (peer[0], peer[1], first))
    c.close()' "$LOG" >"$WORK/listener.out" &
PIDS+=($!)
for _ in $(seq 100); do grep -q listening "$WORK/listener.out" && break; sleep 0.05; done
grep -q listening "$WORK/listener.out" || { echo "the listener did not start" >&2; exit 1; }
connections() { wc -l <"$LOG"; }

"$BUILD/vantrel" --headless --no-render --frames 130 --data-dir "$WORK/player" >/dev/null 2>&1
control=$(connections)
echo "player's run with the shipped settings: $control connections to 127.0.0.1:8080"
[ "$control" -gt 0 ] || { echo "the listener saw nothing: the check proves nothing" >&2; exit 1; }

: >"$LOG"
status=0
start=$(date +%s)
ctest --test-dir "$BUILD" -j6 --output-on-failure >"$WORK/ctest.log" 2>&1 || status=$?
grep -E "tests passed|tests failed" "$WORK/ctest.log" || tail -n 3 "$WORK/ctest.log"
suite=$(connections)
echo "whole ctest suite ($(($(date +%s) - start)) s): $suite connections to 127.0.0.1:8080"
[ "$suite" -eq 0 ] || sed -n '1,20p' "$LOG"
[ "$status" -eq 0 ] || { grep -E "Failed|\*\*\*" "$WORK/ctest.log" | head -20; }

: >"$LOG"
bench=0
if [ -x "$BUILD/game_bench" ]; then
    "$BUILD/game_bench" --benchmark_filter='AllocationsPer1000Frames' >"$WORK/bench.log" 2>&1 || bench=1
    bash bench/window_cost.sh "$BUILD/vantrel" 1 1 >>"$WORK/bench.log" 2>&1 || bench=1
    echo "game benchmark and window measurement: $(connections) connections to 127.0.0.1:8080"
    [ "$bench" -eq 0 ] || tail -n 20 "$WORK/bench.log"
fi
benched=$(connections)

: >"$LOG"
for _ in $(seq "$PARALLEL"); do
    timeout 900 bash -c 'while :; do :; done' &
    PIDS+=($!)
done
start=$(date +%s)
runners=()
for i in $(seq "$PARALLEL"); do
    timeout 900 "$BUILD/vantrel_tests" --gtest_filter='ScriptedRun.SameSeed*' --gtest_repeat="$REPEATS" \
        >"$WORK/same.$i.log" 2>&1 &
    runners+=($!)
done
failed=0
for p in "${runners[@]}"; do wait "$p" || failed=$((failed + 1)); done
passed=$(cat "$WORK"/same.*.log | grep -c '^\[       OK \] ScriptedRun.SameSeed' || true)
failures=$(cat "$WORK"/same.*.log | grep -c '^\[  FAILED  \] ScriptedRun.SameSeed.*ms)' || true)
echo "same-seed tests, $PARALLEL copies x $REPEATS repeats beside $PARALLEL busy loops" \
     "($(($(date +%s) - start)) s): $passed passed, $failures failed; $(connections) connections to 127.0.0.1:8080"
[ "$failed" -eq 0 ] || grep -h -B2 -A8 'Failure' "$WORK"/same.*.log | head -40

[ "$status" -eq 0 ] && [ "$suite" -eq 0 ] && [ "$bench" -eq 0 ] && [ "$benched" -eq 0 ] && [ "$failed" -eq 0 ] && [ "$failures" -eq 0 ] && [ "$(connections)" -eq 0 ]
