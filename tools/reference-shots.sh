#!/usr/bin/env bash
# Renders a fixed set of headless screens, dumps and logs, and lists their checksums, so that a
# change meant to move code without changing behaviour can be checked: run it before and after,
# then compare the two lists (diff OUT-before/md5sums.txt OUT-after/md5sums.txt).
#
#   bash tools/reference-shots.sh [BUILD] [OUT]     (defaults: build, out/reference-shots)
#
# Every run is seeded and scripted. The offline runs point both servers at a refused loopback
# port; the online ones talk to a fresh vantrel-server on a free loopback port with an empty
# database, so the house ad and the top five come from a real server yet repeat exactly.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
OUT=${2:-out/reference-shots}
GAME=$(pwd)/$BUILD/vantrel
SERVER=$(pwd)/$BUILD/server/vantrel-server
[ -x "$GAME" ] && [ -x "$SERVER" ] || { echo "build the game and the server into $BUILD first" >&2; exit 2; }
rm -rf "$OUT"
mkdir -p "$OUT/work"
OUT=$(cd "$OUT" && pwd)
WORK=$OUT/work
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

. scripts/offline-settings.sh
start_offline_settings "$WORK"
server_pid=
cleanup() {
    kill "$OFFLINE_HOLDER" 2>/dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
}
trap cleanup EXIT

# shot NAME SETTINGS FRAMES [ARGS...]: the script for NAME is read from stdin.
shot() {
    local name=$1 settings=$2 frames=$3
    shift 3
    cat >"$WORK/$name.script"
    # A fixed player: the same uid and name in every run, whatever the machine is called.
    mkdir -p "$WORK/data-$name"
    echo 0123456789abcdef0123456789abcdef >"$WORK/data-$name/uid"
    echo '{"PlayerName": "Reference"}' >"$WORK/data-$name/prefs.json"
    "$GAME" --headless --seed "${SEED:-7}" --frames "$frames" --settings "$settings" --data-dir "$WORK/data-$name" \
        --log "$OUT/$name.log" --script "$WORK/$name.script" --screenshot "$OUT/$name.png" "$@" >/dev/null 2>&1 ||
        echo "$name: the game exited with code $?" >>"$OUT/exit-codes.txt"
    [ -f "$WORK/data-$name/Vantrel.png" ] && cp "$WORK/data-$name/Vantrel.png" "$OUT/$name-shared.png"
    return 0
}

off=$OFFLINE_SETTINGS
shot title "$off" 30 <<<"29 dump $OUT/title.json"
shot store "$off" 40 <<<"5 click profileBtn"
shot rank "$off" 40 <<<"5 click rankBtn"
shot run "$off" 200 <<<"5 click taptoplay
199 dump $OUT/run.json"
shot death "$off" 1000 <<<"5 click taptoplay
999 dump $OUT/death.json"
shot death2 "$off" 2400 <<<"5 click taptoplay
1000 click HighscoreDeathPanel/bgBtn
1010 click retryBtn
1030 click taptoplay
2000 screenshot $OUT/death2-early.png
2399 dump $OUT/death2.json"
shot autoplay7 "$off" 4000 --autoplay </dev/null
SEED=12 shot autoplay12 "$off" 4000 --autoplay </dev/null

# Online: a fresh server with the shipped ads and the game's own service password.
"$SERVER" write-password-file --settings assets/settings.json "$WORK/service-password" >/dev/null
(cd "$WORK" && exec "$SERVER" --bind 127.0.0.1 --port 0 --db "$WORK/scores.db" \
    --password-file "$WORK/service-password" 2>"$WORK/server.log") &
server_pid=$!
port=
for _ in $(seq 100); do
    port=$(sed -n 's|.*listening on http://127\.0\.0\.1:\([0-9]*\).*|\1|p' "$WORK/server.log" | head -1)
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "the server did not start: $(cat "$WORK/server.log")" >&2; exit 1; }
printf '{"scoreServerUrl": "http://127.0.0.1:%s", "adsServerUrl": "http://127.0.0.1:%s"}\n' "$port" "$port" \
    >"$WORK/online-settings.json"
on=$WORK/online-settings.json
shot online-title "$on" 120 <<<"119 dump $OUT/online-title.json"
shot online-death "$on" 1000 <<<"5 click bannerPanel/closeBtn
10 click taptoplay
999 dump $OUT/online-death.json"

# The logs name the scratch folder and the server's port, which change from run to run.
for f in "$OUT"/*.log "$OUT"/*.json; do
    sed -i -e "s|$WORK|WORK|g" -e "s|127\.0\.0\.1:$port|127.0.0.1:PORT|g" \
        -e "s|127\.0\.0\.1:$(cat "$WORK/refused-port")|127.0.0.1:REFUSED|g" "$f"
done
(cd "$OUT" && md5sum -- *.png *.json *.log | sort -k2) >"$OUT/md5sums.txt"
echo "reference shots: $(wc -l <"$OUT/md5sums.txt") files in $OUT (checksums in md5sums.txt)"
