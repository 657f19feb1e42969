#!/usr/bin/env bash
# Load benchmark of vantrel-server past one machine's embedded store: one board of PLAYERS
# (default 1,000,000) players, wrk with 64 connections on loopback, in one run:
#   1. PostgreSQL, two instances behind nginx (the shipped site configuration);
#   2. PostgreSQL, one instance, no proxy;
#   3. SQLite, one instance, no proxy (the embedded default, same board).
# For each: top five (req/s, p99) and submissions (acknowledged, i.e. committed, per second,
# p99). The database cluster and nginx are throwaway ones in a temporary folder; PostgreSQL
# runs with its durable defaults (fsync on, synchronous_commit on). Heavy: not part of the
# test suite.
#
#   server/bench/cluster_load.sh [PLAYERS] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
PLAYERS=${1:-1000000}
SECONDS_EACH=${2:-15}
CONNECTIONS=64
THREADS=${BENCH_WRK_THREADS:-4}
PGBIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j6 --target vantrel-server seed_board >/dev/null

WORK=$(mktemp -d /tmp/vantrel-cluster-load-XXXXXX)
chmod 755 "$WORK"
PIDS=()
AS_PG=()
[ "$(id -u)" -eq 0 ] && AS_PG=(runuser -u postgres --)
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  [ -d "$WORK/pg" ] && "${AS_PG[@]}" "$PGBIN/pg_ctl" -D "$WORK/pg/data" -m fast stop >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# Passwords for this run only, in files.
head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$WORK/password"
head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$WORK/db-password"
chmod 600 "$WORK/password" "$WORK/db-password"
export BENCH_PASSWORD BENCH_PLAYERS=$PLAYERS
BENCH_PASSWORD=$(cat "$WORK/password")

echo "== a throwaway PostgreSQL cluster"
mkdir -p "$WORK/pg"
[ "$(id -u)" -eq 0 ] && chown postgres: "$WORK/pg"
"${AS_PG[@]}" "$PGBIN/initdb" -D "$WORK/pg/data" -A trust -U postgres -E UTF8 --locale=C >/dev/null
printf 'local all postgres trust\nlocal all all scram-sha-256\n' > "$WORK/pg/data/pg_hba.conf"
"${AS_PG[@]}" "$PGBIN/pg_ctl" -D "$WORK/pg/data" -l "$WORK/pg/log" -w -o \
  "-k $WORK/pg -c listen_addresses='' -c shared_buffers=512MB -c max_connections=100" start >/dev/null
"${AS_PG[@]}" "$PGBIN/psql" -h "$WORK/pg" -U postgres -q -v ON_ERROR_STOP=1 -v pw="$(cat "$WORK/db-password")" <<'SQL'
CREATE ROLE vantrel LOGIN PASSWORD :'pw';
CREATE DATABASE vantrel OWNER vantrel;
SQL
PGDB="postgresql://vantrel@/vantrel?host=$(python3 -c 'import sys,urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' "$WORK/pg")"

echo "== seeding $PLAYERS players into PostgreSQL and into SQLite"
VANTREL_DB_PASSWORD=$(cat "$WORK/db-password") ./build/server/seed_board "$PGDB" "$PLAYERS" >/dev/null
./build/server/seed_board "$WORK/scores.db" "$PLAYERS" >/dev/null

start_instance() {  # name, port, db -> pid in LAST_PID
  ./build/server/vantrel-server --port "$2" --db "$3" --db-password-file "$WORK/db-password" \
    --password-file "$WORK/password" --address-rate 0 --uid-rate 0 --trusted-proxy 127.0.0.1 --ads "" \
    2>"$WORK/$1.log" &
  LAST_PID=$!
  PIDS+=("$LAST_PID")
  for _ in $(seq 1 900); do grep -q "listening on" "$WORK/$1.log" && return; sleep 0.1; done
  echo "$1 did not start"; cat "$WORK/$1.log"; exit 1
}
stop_instance() { kill "$1"; wait "$1" 2>/dev/null || true; }

start_nginx() {  # port, upstream ports...
  local port=$1; shift
  mkdir -p "$WORK/nginx"
  local servers=""
  for p in "$@"; do servers+="    server 127.0.0.1:$p max_fails=1 fail_timeout=2s max_conns=1024;\n"; done
  sed -e '/server 127\.0\.0\.1:[0-9]*/d' -e "s|upstream vantrel {|upstream vantrel {\n$servers|" \
      -e '/listen \[::\]:80;/d' -e "s|listen 80;|listen 127.0.0.1:$port backlog=4096;|" \
      server/deploy/vantrel-nginx.conf > "$WORK/nginx/vantrel.conf"
  cat > "$WORK/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 4;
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
  NGINX_PID=$!
  for _ in $(seq 1 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return; sleep 0.1; done
  echo "nginx did not start"; cat "$WORK/nginx/error.log"; exit 1
}

summary() {  # wrk output -> "N req/s, p99 X"
  awk '/Requests\/sec/ {rps=$2} /^ +99%/ {p99=$2} /Non-2xx/ {bad=$4}
       END {printf "%10s req/s  p99 %8s%s\n", rps, p99, (bad ? "  non-2xx " bad : "")}'
}
run_wrk() {  # label, url
  wrk -t"$THREADS" -c"$CONNECTIONS" -d"${SECONDS_EACH}s" --latency -s server/bench/top.lua "$2" > "$WORK/top.txt"
  printf '%-34s top five     %s\n' "$1" "$(summary < "$WORK/top.txt")"
  wrk -t"$THREADS" -c"$CONNECTIONS" -d"${SECONDS_EACH}s" --latency -s server/bench/submit.lua "$2" > "$WORK/submit.txt"
  printf '%-34s submissions  %s\n' "$1" "$(summary < "$WORK/submit.txt")"
}

echo "== runs ($CONNECTIONS connections, ${SECONDS_EACH}s each; $(nproc) cores shared with other work, load average $(cut -d' ' -f1-3 /proc/loadavg))"
P1=$(free_port); P2=$(free_port); PN=$(free_port)
start_instance pg1 "$P1" "$PGDB"; A=$LAST_PID
start_instance pg2 "$P2" "$PGDB"; B=$LAST_PID
start_nginx "$PN" "$P1" "$P2"
run_wrk "PostgreSQL, 2 instances + nginx" "http://127.0.0.1:$PN"
stop_instance "$B"
run_wrk "PostgreSQL, 1 instance, direct" "http://127.0.0.1:$P1"
stop_instance "$A"
start_instance sqlite "$P1" "$WORK/scores.db"; S=$LAST_PID
run_wrk "SQLite, 1 instance, direct" "http://127.0.0.1:$P1"
stop_instance "$S"
echo "(load average after: $(cut -d' ' -f1-3 /proc/loadavg))"
