#!/usr/bin/env bash
# What the desktop game costs: CPU seconds per second and peak resident memory of the game in a
# window under Xvfb (idle on the title, then with --autoplay), peak memory of a headless run,
# and cold start to the first frame.
#
#   bash bench/window_cost.sh [EXE] [SECONDS] [REPEATS]
#
# EXE defaults to build/vantrel, SECONDS to 15, REPEATS to 3. CPU is user+system time of the
# game's process alone, read from /proc after a one-second settle and again SECONDS later, so
# other work on the machine changes the figures less than wall time would; every measurement is
# repeated and the median is printed with the spread. Memory is the kernel's high-water mark
# (VmHWM). Cold start is the wall time of a headless one-frame run, best of REPEATS*3.
set -euo pipefail
cd "$(dirname "$0")/.."
EXE=${1:-build/vantrel}
SECONDS_MEASURED=${2:-15}
REPEATS=${3:-3}
[ -x "$EXE" ] || { echo "no executable at $EXE (build first)" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is missing (scripts/install-deps.sh installs it)" >&2; exit 2; }

WORK=$(mktemp -d)
XPID=""
OFFLINE_HOLDER=""
cleanup() {
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null && wait "$XPID" 2>/dev/null
    # The holder dies of the signal; its status is no failure of the measurement.
    [ -n "$OFFLINE_HOLDER" ] && { kill "$OFFLINE_HOLDER" 2>/dev/null; wait "$OFFLINE_HOLDER" 2>/dev/null || true; }
    rm -rf "$WORK"
}
trap cleanup EXIT
# The game's servers are a refusing port: a server on the default address is not measured.
source "$(dirname "$0")/../scripts/offline-settings.sh"
start_offline_settings "$WORK" || exit 1

# A private X server on the first free display number.
for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    XPID=$!
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    if kill -0 "$XPID" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then DISPLAY_NO=$n; break; fi
    XPID=""
done
[ -n "$XPID" ] || { echo "could not start Xvfb" >&2; exit 1; }

TICKS=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }  # utime + stime of the process
hwm_kb() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status"; }

# median and range of numbers on stdin: "median (min..max)"
summary() { sort -g | awk '{v[NR]=$1} END {m = NR % 2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2;
    printf "%.3f (%.3f..%.3f)", m, v[1], v[NR]}'; }

# One windowed run: prints "cpu_seconds_per_second peak_MB".
window_run() {
    local data="$WORK/data.$RANDOM"
    mkdir -p "$data"
    DISPLAY=":$DISPLAY_NO" SDL_AUDIODRIVER=dummy "$EXE" --settings "$OFFLINE_SETTINGS" --data-dir "$data" --seed 1 "$@" \
        >"$WORK/game.log" 2>&1 &
    local pid=$!
    sleep 1
    local t0 c0 t1 c1 hwm
    t0=$(date +%s.%N); c0=$(cpu_ticks "$pid")
    sleep "$SECONDS_MEASURED"
    t1=$(date +%s.%N); c1=$(cpu_ticks "$pid"); hwm=$(hwm_kb "$pid")
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$TICKS" -v hwm="$hwm" \
        'BEGIN {printf "%.4f %.1f\n", (c1 - c0) / hz / (t1 - t0), hwm / 1024}'
}

report_window() {
    local label=$1
    shift
    : >"$WORK/runs"
    for _ in $(seq "$REPEATS"); do window_run "$@" >>"$WORK/runs"; done
    printf '%-22s cpu s/s %s   peak MB %s\n' "$label" "$(cut -d' ' -f1 "$WORK/runs" | summary)" \
        "$(cut -d' ' -f2 "$WORK/runs" | summary)"
}

echo "executable: $EXE   window measured over ${SECONDS_MEASURED} s, ${REPEATS} runs each (median (min..max))"
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
report_window "window, idle title"
report_window "window, --autoplay" --autoplay

: >"$WORK/runs"
for _ in $(seq "$REPEATS"); do
    /usr/bin/time -f '%M' -o "$WORK/time" "$EXE" --settings "$OFFLINE_SETTINGS" --headless --autoplay --frames 1800 --seed 1 \
        --data-dir "$WORK/hl" >/dev/null 2>&1
    awk '{printf "%.1f\n", $1 / 1024}' "$WORK/time" >>"$WORK/runs"
done
printf '%-22s peak MB %s\n' "headless, --autoplay" "$(summary <"$WORK/runs")"

: >"$WORK/runs"
for _ in $(seq $((REPEATS * 3))); do
    s=$(date +%s%N)
    "$EXE" --settings "$OFFLINE_SETTINGS" --headless --frames 1 --seed 1 --data-dir "$WORK/cold" >/dev/null 2>&1
    e=$(date +%s%N)
    echo $(((e - s) / 1000000)) >>"$WORK/runs"
done
printf '%-22s ms %s\n' "cold start, 1 frame" "$(sort -g "$WORK/runs" | head -1)"
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
