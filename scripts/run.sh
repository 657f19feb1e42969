#!/usr/bin/env bash
# Sets up a fresh machine, builds the game and runs it in a window. Extra arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j"$(nproc)" --target vantrel
exec ./build/vantrel "$@"
