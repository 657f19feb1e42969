#!/usr/bin/env bash
# Builds the Debian package from a built tree (default build/), unpacks it into a scratch root
# and runs the unpacked game headless. It must find its assets in that root: its frame has to be
# the same picture, byte for byte, as the build tree's game draws with the same seed.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}

fail() {
    echo "package test: $*" >&2
    exit 1
}

rm -rf "$BUILD/package"
cpack --config "$BUILD/CPackConfig.cmake" -B "$BUILD/package" >"$BUILD/cpack.log" 2>&1 ||
    { cat "$BUILD/cpack.log" >&2; fail "cpack failed"; }
shopt -s nullglob
debs=("$BUILD"/package/vantrel_*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one vantrel package in $BUILD/package, found ${#debs[@]}"
deb=${debs[0]}

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2-2.0-0 libsdl2-ttf-2.0-0 libsdl2-mixer-2.0-0 libsdl2-image-2.0-0 libbox2d; do
    grep -q "$lib" <<<"$depends" || fail "Depends does not name $lib: $depends"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/vantrel usr/share/vantrel/scene/game.json usr/share/vantrel/fonts/DejaVuSans.ttf \
         usr/share/applications/vantrel.desktop usr/share/icons/hicolor/256x256/apps/vantrel.png \
         usr/share/doc/vantrel/LICENSE-DejaVu.txt; do
    [ -s "$root/$f" ] || fail "the package lacks $f"
done
desktop-file-validate "$root/usr/share/applications/vantrel.desktop" || fail "the desktop entry is not valid"

# Both runs start from the scratch folder, so neither finds assets through the working folder.
# Their servers are addresses nothing answers: a local score or ads server that happens to run
# cannot make the two pictures differ.
printf '{"scoreServerUrl": "http://127.0.0.1:0", "adsServerUrl": "http://127.0.0.1:0"}\n' >"$scratch/settings.json"
run() {
    (cd "$scratch" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$1" --headless --frames 20 --seed 7 \
        --settings "$scratch/settings.json" --data-dir "$scratch/data-$2" --log "$scratch/$2.log" \
        --screenshot "$scratch/$2.png" >/dev/null 2>&1) ||
        fail "the $2 game exited with code $? (log: $(cat "$scratch/$2.log" 2>/dev/null))"
    [ -s "$scratch/$2.png" ] || fail "the $2 game wrote no screenshot"
}
run "$root/usr/bin/vantrel" unpacked
run "$(pwd)/$BUILD/vantrel" built
if grep -E "Missing art|could not be loaded|No game assets|was not found" "$scratch/unpacked.log"; then
    fail "the unpacked game did not find all of its assets"
fi
cmp -s "$scratch/unpacked.png" "$scratch/built.png" || fail "the unpacked game draws another picture than the built one"
echo "package test: $(basename "$deb") installs and runs"

# The server's package: it must serve its own ads from the unpacked tree, with no source tree
# to fall back on. It picks a free loopback port itself (--port 0) and names it in its log.
sdebs=("$BUILD"/package/vantrel-server_*.deb)
[ ${#sdebs[@]} -eq 1 ] || fail "expected one vantrel-server package in $BUILD/package, found ${#sdebs[@]}"
sdeb=${sdebs[0]}
depends=$(dpkg-deb -f "$sdeb" Depends)
for lib in libsqlite3 libpqxx libpq5; do
    grep -q "$lib" <<<"$depends" || fail "the server's Depends does not name $lib: $depends"
done
sroot=$scratch/server-root
dpkg-deb -x "$sdeb" "$sroot"
for f in usr/bin/vantrel-server usr/share/vantrel-server/ads/ads.json usr/share/vantrel-server/ads/house-ad.png \
         usr/share/vantrel-server/deploy/vantrel-nginx.conf "usr/share/vantrel-server/deploy/vantrel-server@.service" \
         usr/share/vantrel-server/deploy/server.env.example usr/share/vantrel-server/console/index.html \
         usr/share/vantrel-server/console/app.js usr/share/vantrel-server/console/console.css \
         usr/libexec/vantrel-server/vantrel-verify usr/share/vantrel-server/assets/scene/game.json \
         usr/share/vantrel-server/assets/fonts/DejaVuSans.ttf; do
    [ -s "$sroot/$f" ] || fail "the server package lacks $f"
done
grep -q '^ExecStart=/usr/bin/vantrel-server ' "$sroot/usr/share/vantrel-server/deploy/vantrel-server@.service" ||
    fail "the systemd unit does not start the packaged /usr/bin/vantrel-server"

(umask 077; head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$scratch/service-password")
printf 'Password: %s\n' "$(cat "$scratch/service-password")" >"$scratch/password-header"
chmod 600 "$scratch/password-header"
(umask 077; head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$scratch/operator-password")
(cd "$scratch" && exec "$sroot/usr/bin/vantrel-server" --bind 127.0.0.1 --port 0 --db "$scratch/scores.db" \
    --password-file "$scratch/service-password" --operator-password-file "$scratch/operator-password" \
    2>"$scratch/server.log") &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; rm -rf "$scratch"' EXIT
port=
for _ in $(seq 100); do
    port=$(sed -n 's|.*listening on http://127\.0\.0\.1:\([0-9]*\).*|\1|p' "$scratch/server.log" | head -1)
    [ -n "$port" ] && break
    kill -0 "$server_pid" 2>/dev/null || fail "the unpacked server exited: $(cat "$scratch/server.log")"
    sleep 0.1
done
[ -n "$port" ] || fail "the unpacked server did not start listening: $(cat "$scratch/server.log")"
base=http://127.0.0.1:$port
get() { curl -sS --max-time 5 --noproxy '*' "$@"; }
get "$base/healthz" | grep -q '"OK"' || fail "the unpacked server's /healthz is not OK"
list=$(get -H @"$scratch/password-header" "$base/DataService.svc/json/GetAdsList?AppId=42") ||
    fail "the unpacked server did not answer the ads list"
grep -q "$base/ads/house-ad.png" <<<"$list" || fail "the unpacked server's ads list lacks its house ad: $list"
get -o "$scratch/house-ad.png" "$base/ads/house-ad.png" || fail "the unpacked server did not serve the house ad"
cmp -s "$scratch/house-ad.png" "$sroot/usr/share/vantrel-server/ads/house-ad.png" ||
    fail "the served house ad is not the packaged one"
get "$base/console/" | grep -q 'src="app.js"' || fail "the unpacked server does not serve its console's pages"
# Its board is of verified bests: the packaged verifier, with the packaged game data, re-plays a
# run of the built game to the score the built verifier gives it.
grep -q "verifiers ($sroot/usr/libexec/vantrel-server/vantrel-verify" "$scratch/server.log" ||
    fail "the unpacked server does not check replays with its own verifier: $(cat "$scratch/server.log")"
"$(pwd)/$BUILD/vantrel" --headless --no-render --autoplay --frames 1200 --seed 4 --settings "$scratch/settings.json" \
    --data-dir "$scratch/data-replay" --record "$scratch/run.vrpl" >/dev/null 2>&1 || fail "the built game recorded no run"
expected=$("$(pwd)/$BUILD/vantrel-verify" <"$scratch/run.vrpl") || fail "the built verifier refused the run: $expected"
reply=$(get -H @"$scratch/password-header" -H 'Content-Type: application/octet-stream' --data-binary @"$scratch/run.vrpl" \
    "$base/api/score/replay?appId=1&uid=package-test&username=Packaged") || fail "the unpacked server did not take the replay"
grep -q "\"best\":${expected#score }," <<<"$reply" ||
    fail "the unpacked server's verified best is not the built verifier's $expected: $reply"
kill -TERM "$server_pid"
for _ in $(seq 100); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$server_pid" 2>/dev/null && fail "the unpacked server did not stop on SIGTERM"
wait "$server_pid" || fail "the unpacked server exited with code $? on SIGTERM"
echo "package test: $(basename "$sdeb") installs, serves its ads, verifies a replay and stops"
