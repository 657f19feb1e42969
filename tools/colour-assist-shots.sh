#!/usr/bin/env bash
# Screenshots of the colour-assist marks as colour-blind players see them: three moments of
# an autoplayed run (a double chunk in a close pair of colours, pickups), each with assist off
# and on, each as it is and through the deuteranopia and tritanopia simulations (cvdsim).
#
#   tools/colour-assist-shots.sh [BUILD_DIR] [OUT_DIR]     defaults: build, out/colour-assist
#
# Writes OUT_DIR/<shot>-<off|on>[-<deficiency>].png and one sheet per shot,
# OUT_DIR/<shot>-sheet.png (rows: off, on; columns: as is, deuteranopia, tritanopia).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
OUT=${2:-out/colour-assist}
mkdir -p "$OUT"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name seed frame
shots=(
  "vermillion-orange 5 2618"
  "green-vermillion-blue 11 2580"
  "green-blue-pickup 5 2642"
)
for shot in "${shots[@]}"; do
  read -r name seed frame <<<"$shot"
  for mode in off on; do
    mkdir -p "$work/$mode"
    echo "{\"ColorAssist\": $([ "$mode" = on ] && echo 1 || echo 0)}" >"$work/$mode/prefs.json"
    echo "$frame screenshot $OUT/$name-$mode.png" >"$work/script.txt"
    "$BUILD/vantrel" --headless --autoplay --seed "$seed" --frames $((frame + 1)) \
      --script "$work/script.txt" --data-dir "$work/$mode" >/dev/null 2>&1
    "$BUILD/cvdsim" "$OUT/$name-$mode.png" "$OUT/$name-$mode" >/dev/null
  done
  if command -v montage >/dev/null; then
    # The road band of each picture, where the marks are.
    for f in "$OUT/$name"-o{ff,n}{,-deuteranopia,-tritanopia}.png; do
      convert "$f" -crop 1080x420+0+760 +repage "$work/$(basename "$f")"
    done
    montage "$work/$name"-off{,-deuteranopia,-tritanopia}.png "$work/$name"-on{,-deuteranopia,-tritanopia}.png \
      -tile 3x2 -geometry +6+6 -background '#444' "$OUT/$name-sheet.png"
  fi
  echo "$OUT/$name-sheet.png"
done
