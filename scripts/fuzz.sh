#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs them side by side, each for a bounded
# time, first over its regression cases. Any finding fails the script; the input is left in
# build-fuzz/findings/. FUZZ_SECONDS sets the time per target (default 20), FUZZ_JOBS how many
# run at once (default: all of them, at most one per core). `--build` only builds, `--run` only
# runs what was built.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${FUZZ_SECONDS:-20}
JOBS=${JOBS:-$(nproc)}
STEP=${1:-all}
case "$STEP" in
    all | --build | --run) ;;
    *) echo "usage: $0 [--build | --run]" >&2; exit 2 ;;
esac

if [ "$STEP" != --run ]; then
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DVANTREL_FUZZ=ON -DVANTREL_WERROR=ON \
        -DVANTREL_BENCH=OFF >/dev/null
    cmake --build build-fuzz -j"$JOBS" --target fuzz_targets
fi
[ "$STEP" = --build ] && exit 0

# target | dictionary | seed folders besides tests/fuzz/corpus/<target> | longest input
TARGETS=(
  "prefs|json.dict||32768"
  "settings|json.dict||32768"
  "scene_values|json.dict|assets/scene|32768"
  "script|script.dict||4096"
  "chunks|chunks.dict|assets/chunks|4096"
  "image||assets/sprites|65536"
  "records|json.dict||32768"
  "ads|json.dict||32768"
  "server|json.dict||8192"
  "replay_head|replay.dict||4096"
  "ad_image||server/ads|65536"
  "text|||512"
  "textfile|||65536"
  "replay|replay.dict||8192"
)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# One target: its regression cases, then the timed run. Its findings folder's "result" says how
# it went: "ok", or the log that shows the fault; a target that left none did not get to the end.
fuzz_one() {
    local name=$1 dict=$2 extra=$3 maxlen=$4
    local exe=build-fuzz/fuzz_$name work=build-fuzz/corpus/$name findings=build-fuzz/findings/$name
    local regress=tests/fuzz/regress/$name
    mkdir -p "$work" "$findings"
    rm -f "$findings/result"
    if [ -d "$regress" ] && [ -n "$(ls -A "$regress")" ]; then
        "$exe" -runs=1 "$regress"/* >/dev/null 2>"$findings/regress.log" || { echo regress.log >"$findings/result"; return; }
    fi
    local args=(-max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -max_len="$maxlen"
                -artifact_prefix="$findings/" -print_final_stats=1)
    [ -n "$dict" ] && args+=(-dict="tests/fuzz/$dict")
    local seeds=(tests/fuzz/corpus/"$name")
    [ -n "$extra" ] && seeds+=("$extra")
    if "$exe" "${args[@]}" "$work" "${seeds[@]}" >"$findings/run.log" 2>&1; then
        echo ok >"$findings/result"
    else
        echo run.log >"$findings/result"
    fi
}

at_once=${FUZZ_JOBS:-$JOBS}
[ "$at_once" -ge 1 ] || at_once=1
[ "$at_once" -le ${#TARGETS[@]} ] || at_once=${#TARGETS[@]}
echo "fuzzing ${#TARGETS[@]} targets for ${SECONDS_EACH}s each, up to $at_once at once"
running=0
for entry in "${TARGETS[@]}"; do
    IFS='|' read -r name dict extra maxlen <<<"$entry"
    if [ "$running" -ge "$at_once" ]; then
        wait -n || true  # each target's result is in its folder
        running=$((running - 1))
    fi
    fuzz_one "$name" "$dict" "$extra" "$maxlen" &
    running=$((running + 1))
done
wait || true

failed=0
for entry in "${TARGETS[@]}"; do
    IFS='|' read -r name _ _ _ <<<"$entry"
    findings=build-fuzz/findings/$name
    result=$(cat "$findings/result" 2>/dev/null || echo none)
    if [ "$result" = none ]; then
        echo "fuzz_$name stopped before its end"
        failed=1
    elif [ "$result" != ok ]; then
        tail -n 60 "$findings/$result"
        if [ "$result" = regress.log ]; then
            echo "fuzz_$name fails on a case of tests/fuzz/regress/$name/"
        else
            echo "fuzz_$name found a fault; the input is in $findings/ (add it to tests/fuzz/regress/$name/ once mended)"
        fi
        failed=1
    else
        echo "fuzz_$name: $(grep -E '^stat::number_of_executed_units' "$findings/run.log" | awk '{print $2}') runs"
    fi
done
exit "$failed"
