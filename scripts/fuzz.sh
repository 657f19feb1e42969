#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each for a bounded time, first over its
# regression cases. Any finding fails the script; the input is left in build-fuzz/findings/.
# FUZZ_SECONDS sets the time per target (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${FUZZ_SECONDS:-20}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DVANTREL_FUZZ=ON -DVANTREL_WERROR=ON \
  -DVANTREL_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$JOBS" --target fuzz_targets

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
  "ad_image||server/ads|65536"
  "text|||512"
  "textfile|||65536"
)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for entry in "${TARGETS[@]}"; do
  IFS='|' read -r name dict extra maxlen <<<"$entry"
  exe=build-fuzz/fuzz_$name
  work=build-fuzz/corpus/$name
  findings=build-fuzz/findings/$name
  mkdir -p "$work" "$findings"
  regress=tests/fuzz/regress/$name
  if [ -d "$regress" ] && [ -n "$(ls -A "$regress")" ]; then
    echo "fuzz_$name: regression cases"
    "$exe" -runs=1 "$regress"/* >/dev/null 2>"$findings/regress.log" || { cat "$findings/regress.log"; exit 1; }
  fi
  args=(-max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -max_len="$maxlen"
        -artifact_prefix="$findings/" -print_final_stats=1)
  [ -n "$dict" ] && args+=(-dict="tests/fuzz/$dict")
  seeds=(tests/fuzz/corpus/"$name")
  [ -n "$extra" ] && seeds+=("$extra")
  echo "fuzz_$name: ${SECONDS_EACH}s"
  if ! "$exe" "${args[@]}" "$work" "${seeds[@]}" >"$findings/run.log" 2>&1; then
    tail -n 60 "$findings/run.log"
    echo "fuzz_$name found a fault; the input is in $findings/ (add it to $regress/ once mended)"
    exit 1
  fi
  grep -E '^stat::number_of_executed_units' "$findings/run.log" | sed "s/^/  /" || true
done
