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
