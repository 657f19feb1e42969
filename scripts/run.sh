#!/usr/bin/env bash
# Sets up a fresh machine, builds the game and runs it in a window. Extra arguments go to the game.
# When no score server answers on the default address, a local vantrel-server is started for the
# run (its database in the game's data folder) and stopped when the game exits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j"$(nproc)" --target vantrel vantrel-server

# The game's data folder and settings, as the game itself will pick them.
DATA_DIR="${XDG_DATA_HOME:-$HOME/.local/share}/vantrel"
SETTINGS=assets/settings.json
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case "${args[i]}" in
    --data-dir) DATA_DIR="${args[i + 1]:-$DATA_DIR}" ;;
    --settings) SETTINGS="${args[i + 1]:-$SETTINGS}" ;;
  esac
done

SERVER_PID=""
SERVER_TMP=""
stop_server() {
  if [ -n "$SERVER_PID" ]; then
    kill -TERM "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  [ -n "$SERVER_TMP" ] && rm -rf "$SERVER_TMP"
  return 0
}
trap stop_server EXIT

if ! (exec 3<>/dev/tcp/127.0.0.1/8080) 2>/dev/null; then
  mkdir -p "$DATA_DIR"
  SERVER_TMP=$(mktemp -d)
  # The game's own password, copied into a private file: never on a command line.
  ./build/server/vantrel-server write-password-file --settings "$SETTINGS" "$SERVER_TMP/password"
  ./build/server/vantrel-server --bind 127.0.0.1 --port 8080 --db "$DATA_DIR/scores.db" \
    --password-file "$SERVER_TMP/password" 2>>"$DATA_DIR/server.log" &
  SERVER_PID=$!
  for _ in $(seq 1 50); do
    (exec 3<>/dev/tcp/127.0.0.1/8080) 2>/dev/null && break
    kill -0 "$SERVER_PID" 2>/dev/null || { echo "vantrel-server did not start; see $DATA_DIR/server.log"; SERVER_PID=""; break; }
    sleep 0.1
  done
fi

./build/vantrel "$@"
