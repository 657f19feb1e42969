#!/usr/bin/env bash
# Sets up a fresh machine and runs every check, then prints a table of each stage's wall time:
#   deps                  the Debian packages (scripts/install-deps.sh)
#   build, ctest          the normal build (build/, warnings as errors) and its suite
#   package               the Debian packages made from build/, unpacked and run (scripts/package-test.sh)
#   asan-build, asan-ctest  the same suite under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)
#   fuzz-build, fuzz      the libFuzzer targets, built with clang and run side by side (scripts/fuzz.sh)
# The three builds run at once, each on its share of the cores, and a build's checks start as soon
# as it is done. Each stage writes its output to build-logs/STAGE.log; a failed stage's log is
# printed in full. Exits 1 if any stage failed (the table says which).
set -uo pipefail
cd "$(dirname "$0")/.."
# Job control: every lane below gets a process group of its own, which an interrupt stops whole.
set -m

JOBS=$(nproc)
# Shares of the cores, in proportion to each build's work and what follows it: the sanitizer
# build is the largest and its suite the longest; the fuzz build covers the libraries only.
ASAN_JOBS=$((JOBS * 42 / 100 > 0 ? JOBS * 42 / 100 : 1))
NORMAL_JOBS=$((JOBS * 40 / 100 > 0 ? JOBS * 40 / 100 : 1))
FUZZ_JOBS=$((JOBS - ASAN_JOBS - NORMAL_JOBS > 0 ? JOBS - ASAN_JOBS - NORMAL_JOBS : 1))
STAGES=(deps build ctest package asan-build asan-ctest fuzz-build fuzz)
LOGS=build-logs
rm -rf "$LOGS"
mkdir -p "$LOGS"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
T0=${EPOCHREALTIME/./}

# stage NAME COMMAND...: runs COMMAND with its output in $LOGS/NAME.log, and leaves when it began
# and ended (microseconds) and its exit code in $LOGS/NAME.stage.
stage() {
    local name=$1
    shift
    local start=${EPOCHREALTIME/./} rc=0
    echo "$name: started"
    "$@" >"$LOGS/$name.log" 2>&1 || rc=$?
    echo "$start ${EPOCHREALTIME/./} $rc" >"$LOGS/$name.stage"
    if [ "$rc" -eq 0 ]; then
        echo "$name: passed"
    else
        # One failed log at a time, whole, even when two lanes fail together.
        flock "$LOGS/.print" sh -c 'echo "==== $1 failed (exit $2):"; cat "$3"; echo "==== end of $1"' _ "$name" "$rc" "$LOGS/$name.log"
    fi
    return "$rc"
}

normal_build() {
    cmake -S . -B build -G Ninja -DVANTREL_WERROR=ON && cmake --build build -j"$NORMAL_JOBS"
}
# -O1, as ASan advises: the suite's runs that draw frames are several times quicker than at -O0;
# the tests' own code, seldom hot, stays at -O0 and compiles in half the time. -g1: line tables,
# all that a sanitizer's report needs, at a fraction of the compile time. At -O1 the sanitizers'
# checks make gcc warn of uninitialised values it cannot follow (in libstdc++'s regex, for one);
# the normal build, without them, still warns of real ones.
asan_build() {
    cmake -S . -B build-asan -G Ninja -DVANTREL_SANITIZE=ON -DVANTREL_WERROR=ON -DVANTREL_BENCH=OFF \
        -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1 -Wno-maybe-uninitialized" \
        -DVANTREL_TEST_FLAGS=-O0 &&
        cmake --build build-asan -j"$ASAN_JOBS"
}
asan_ctest() {
    # A fresh tree has no timings, and CTest would start the longest tests last. The normal
    # suite's, once it is done, order this one's the same way: longest first.
    if [ -f "$LOGS/ctest.stage" ] && [ -f build/Testing/Temporary/CTestCostData.txt ]; then
        mkdir -p build-asan/Testing/Temporary
        cp build/Testing/Temporary/CTestCostData.txt build-asan/Testing/Temporary/
    fi
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir build-asan --output-on-failure -j"$JOBS"
}

normal_lane() {
    stage build normal_build || return
    stage ctest ctest --test-dir build --output-on-failure -j"$JOBS" &
    stage package bash scripts/package-test.sh build &
    wait
}
asan_lane() {
    stage asan-build asan_build || return
    # The normal suite's timings order this one (see asan_ctest). When that suite is under way
    # they are worth a wait of its remaining seconds: meanwhile the two would only share the cores.
    for _ in $(seq 600); do
        [ -f "$LOGS/ctest.log" ] && [ ! -f "$LOGS/ctest.stage" ] || break
        sleep 0.2
    done
    stage asan-ctest asan_ctest
}
fuzz_lane() {
    stage fuzz-build env JOBS="$FUZZ_JOBS" bash scripts/fuzz.sh --build && stage fuzz bash scripts/fuzz.sh --run
}

# Microseconds as minutes:seconds.tenths.
mmss() {
    local tenths=$(($1 / 100000))
    printf '%d:%02d.%d' $((tenths / 600)) $((tenths % 600 / 10)) $((tenths % 10))
}
table() {
    local now=${EPOCHREALTIME/./} failed=0 name start end rc result
    printf '\n%-11s %8s %8s  %s\n' stage start wall result
    for name in "${STAGES[@]}"; do
        if [ -f "$LOGS/$name.stage" ]; then
            read -r start end rc <"$LOGS/$name.stage"
            if [ "$rc" -eq 0 ]; then result=passed; else result="FAILED (exit $rc; $LOGS/$name.log)"; failed=1; fi
            printf '%-11s %8s %8s  %s\n' "$name" "$(mmss $((start - T0)))" "$(mmss $((end - start)))" "$result"
        else
            printf '%-11s %8s %8s  %s\n' "$name" - - "not run"
            failed=1
        fi
    done
    printf '%-11s %8s %8s\n' total "" "$(mmss $((now - T0)))"
    return "$failed"
}

lanes=()
stop() {
    for pid in "${lanes[@]}"; do kill -TERM -- "-$pid" 2>/dev/null; done
    table
    exit 130
}
trap stop INT TERM

if stage deps bash scripts/install-deps.sh; then
    normal_lane & lanes+=($!)
    asan_lane & lanes+=($!)
    fuzz_lane & lanes+=($!)
    wait
fi
table
