#!/usr/bin/env bash
# What a replay costs from the command line: the CPU time (user + system) of a headless run with
# nothing drawn, of FRAMES frames (default 36000, ten minutes), played by the bot (`--autoplay`)
# and replayed from the bot's presses written as a script (no look-ahead: what a verifier pays).
# First checks that the script replays the bot's run: both end in the same dump.
#
#   bash bench/replay_cost.sh [BUILD] [FRAMES] [REPEATS] [SEED]   (defaults: build 36000 5 7)
#
# Prints the median of REPEATS runs of each, with the range, in seconds and per frame.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
FRAMES=${2:-36000}
REPEATS=${3:-5}
SEED=${4:-7}
[ -d "$BUILD" ] || { echo "no build folder $BUILD" >&2; exit 2; }
GAME=$(cd "$BUILD" && pwd)/vantrel
RECORD=$(cd "$BUILD" && pwd)/bot_script
[ -x "$GAME" ] && [ -x "$RECORD" ] || { echo "build vantrel and bot_script into $BUILD first" >&2; exit 2; }
WORK=$(mktemp -d)
. scripts/offline-settings.sh
start_offline_settings "$WORK"
trap 'kill "$OFFLINE_HOLDER" 2>/dev/null || true; rm -rf "$WORK"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

"$RECORD" "$SEED" "$FRAMES" "$OFFLINE_SETTINGS" >"$WORK/presses.script"
last=$((FRAMES - 1))

# run NAME SCRIPT [ARGS...]: one run in a fresh data folder with a fixed player.
run() {
    local name=$1 script=$2
    shift 2
    rm -rf "$WORK/data-$name"
    mkdir -p "$WORK/data-$name"
    echo 0123456789abcdef0123456789abcdef >"$WORK/data-$name/uid"
    echo '{"PlayerName": "Replay"}' >"$WORK/data-$name/prefs.json"
    "$GAME" --headless --no-render --seed "$SEED" --frames "$FRAMES" --settings "$OFFLINE_SETTINGS" \
        --data-dir "$WORK/data-$name" --script "$script" "$@" >/dev/null 2>&1
}

echo "$last dump $WORK/bot.json" >"$WORK/bot.script"
{ cat "$WORK/presses.script"; echo "$last dump $WORK/replay.json"; } >"$WORK/replay.script"
run bot "$WORK/bot.script" --autoplay
run replay "$WORK/replay.script"
cmp -s "$WORK/bot.json" "$WORK/replay.json" || { echo "the script does not replay the bot's run" >&2; exit 1; }

# cpu NAME SCRIPT [ARGS...]: prints the run's CPU seconds.
cpu() {
    local TIMEFORMAT='%3U %3S' t
    t=$({ time run "$@"; } 2>&1)
    awk '{ printf "%.3f\n", $1 + $2 }' <<<"$t"
}

summary() {
    sort -n | awk -v frames="$FRAMES" -v what="$1" '
        { v[NR] = $1 }
        END {
            m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "%-40s %.3f s CPU (%.3f to %.3f), %.2f us a frame\n", what, m, v[1], v[NR], m / frames * 1e6
        }'
}

echo "$FRAMES frames, seed $SEED, $(grep -c space "$WORK/presses.script") presses of space, median of $REPEATS (load average $(cut -d' ' -f1-3 /proc/loadavg))"
for _ in $(seq "$REPEATS"); do cpu replay "$WORK/presses.script"; done | summary "replayed from the bot's presses:"
for _ in $(seq "$REPEATS"); do cpu bot /dev/null --autoplay; done | summary "played by the bot (--autoplay):"
