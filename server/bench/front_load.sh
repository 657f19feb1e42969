#!/usr/bin/env bash
# What the shipped nginx site costs in front of one vantrel-server instance (SQLite, a board of
# PLAYERS, default 1,000,000): wrk with CONNECTIONS (default 256) connections on loopback for
# the top five and for submissions, once straight to the instance and once through nginx (the
# shipped site, 4 workers), side by side: req/s, p99, and the answers that were not 200 or
# timed out. nginx runs in a temporary folder of its own and is stopped at the end. Heavy: not
# part of the test suite.
#
#   server/bench/front_load.sh [PLAYERS] [SECONDS]
# BUILD (default build) names the build tree; SITE (default server/deploy/vantrel-nginx.conf)
# the nginx site to measure; SERVER_ARGS adds server options.
set -euo pipefail
cd "$(dirname "$0")/../.."
PLAYERS=${1:-1000000}
SECONDS_EACH=${2:-15}
CONNECTIONS=${CONNECTIONS:-256}
THREADS=${BENCH_WRK_THREADS:-4}
BUILD=${BUILD:-build}
SITE=${SITE:-server/deploy/vantrel-nginx.conf}

if [ "$BUILD" = build ]; then
  bash scripts/install-deps.sh
  cmake -S . -B build -G Ninja >/dev/null
  cmake --build build -j6 --target vantrel-server seed_board >/dev/null
fi

WORK=$(mktemp -d /tmp/vantrel-front-load-XXXXXX)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$WORK/password"
chmod 600 "$WORK/password"
export BENCH_PASSWORD BENCH_PLAYERS=$PLAYERS
BENCH_PASSWORD=$(cat "$WORK/password")

echo "seeding $PLAYERS players..."
"./$BUILD/server/seed_board" "$WORK/scores.db" "$PLAYERS" >/dev/null

ulimit -n "$(ulimit -Hn)"
PI=$(free_port)
# shellcheck disable=SC2086
"./$BUILD/server/vantrel-server" --port "$PI" --db "$WORK/scores.db" --password-file "$WORK/password" \
  --address-rate 0 --uid-rate 0 --trusted-proxy 127.0.0.1 --ads "" ${SERVER_ARGS:-} 2>"$WORK/server.log" &
PIDS+=("$!")
for _ in $(seq 1 600); do grep -q "listening on" "$WORK/server.log" && break; sleep 0.1; done
grep -q "listening on" "$WORK/server.log" || { echo "server did not start"; cat "$WORK/server.log"; exit 1; }

# The site as shipped, its first upstream server (with its settings) pointed at this run's
# instance and the others left out, on a loopback port.
PN=$(free_port)
mkdir -p "$WORK/nginx"
sed -e "s|server 127\.0\.0\.1:8091|server 127.0.0.1:$PI|" -e '/^ *server 127\.0\.0\.1:8092/d' \
    -e '/listen \[::\]:80;/d' -e "s|listen 80;|listen 127.0.0.1:$PN backlog=4096;|" \
    "$SITE" > "$WORK/nginx/vantrel.conf"
cat > "$WORK/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 4;
worker_rlimit_nofile 16384;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $WORK/nginx/body; proxy_temp_path $WORK/nginx/proxy;
  fastcgi_temp_path $WORK/nginx/fastcgi; uwsgi_temp_path $WORK/nginx/uwsgi; scgi_temp_path $WORK/nginx/scgi;
  include $WORK/nginx/vantrel.conf;
}
CONF
nginx -p "$WORK/nginx/" -c "$WORK/nginx/nginx.conf" -e "$WORK/nginx/error.log" &
PIDS+=("$!")
for _ in $(seq 1 100); do (exec 3<>"/dev/tcp/127.0.0.1/$PN") 2>/dev/null && break; sleep 0.1; done

summary() {  # wrk output -> "N req/s  p99 X  [non-2xx N] [timeouts N]"
  awk '/Requests\/sec/ {rps=$2} /^ +99%/ {p99=$2} /Non-2xx/ {bad=$5} /Socket errors/ {to=$NF}
       END {printf "%10s req/s  p99 %8s%s%s\n", rps, p99, (bad ? "  non-2xx " bad : ""), (to ? "  timeouts " to : "")}'
}
run() {  # label, lua, url
  wrk -t"$THREADS" -c"$CONNECTIONS" -d"${SECONDS_EACH}s" --timeout 2s --latency -s "$2" "$3" > "$WORK/run.txt"
  printf '%-30s %s\n' "$1" "$(summary < "$WORK/run.txt")"
}

echo "== $CONNECTIONS connections, ${SECONDS_EACH}s each ($(nproc) cores shared with other work, load average $(cut -d' ' -f1-3 /proc/loadavg))"
run "top five, direct" server/bench/top.lua "http://127.0.0.1:$PI"
run "top five, through nginx" server/bench/top.lua "http://127.0.0.1:$PN"
run "submissions, direct" server/bench/submit.lua "http://127.0.0.1:$PI"
run "submissions, through nginx" server/bench/submit.lua "http://127.0.0.1:$PN"
echo "(load average after: $(cut -d' ' -f1-3 /proc/loadavg))"
