# Sourced by scripts that run the game for measurement or checks. start_offline_settings DIR
# holds a loopback port bound but not listening (every connection to it is refused at once and
# nothing else can take it), writes DIR/settings.json pointing both servers at it, and sets
# OFFLINE_SETTINGS (the file) and OFFLINE_HOLDER (the holder's pid: kill it when done).
start_offline_settings() {
    local dir=$1
    python3 -c 'import signal, socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1], flush=True)
signal.pause()' >"$dir/refused-port" &
    OFFLINE_HOLDER=$!
    for _ in $(seq 100); do [ -s "$dir/refused-port" ] && break; sleep 0.05; done
    local port
    port=$(cat "$dir/refused-port")
    [ -n "$port" ] || { echo "could not hold a loopback port" >&2; return 1; }
    printf '{"scoreServerUrl": "http://127.0.0.1:%s", "adsServerUrl": "http://127.0.0.1:%s"}\n' \
        "$port" "$port" >"$dir/settings.json"
    OFFLINE_SETTINGS=$dir/settings.json
}
