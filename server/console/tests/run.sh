#!/usr/bin/env bash
# The console's browser tests (CTest's Console.Browser): Debian's Chromium driven headless by
# playwright-core, which `npm ci` installs from the lock file here without any browser download.
#   run.sh CONSOLE_STACK VANTREL_GAME
# Exits 77 (a skip) only when Chromium or Node cannot run on this machine.
set -euo pipefail
cd "$(dirname "$0")"
export CONSOLE_STACK=$1 VANTREL_GAME=$2

CHROMIUM=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$CHROMIUM" ]; then
    echo "SKIP: chromium is not installed (scripts/install-deps.sh installs it)"
    exit 77
fi
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    echo "SKIP: node and npm are not installed (scripts/install-deps.sh installs them)"
    exit 77
fi
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
if ! timeout 60 "$CHROMIUM" --headless --disable-gpu --no-first-run --disable-background-networking \
        --disable-component-update --disable-sync --user-data-dir="$profile" "${sandbox[@]}" \
        --dump-dom about:blank >/dev/null 2>&1; then
    echo "SKIP: chromium cannot start here ($CHROMIUM)"
    exit 77
fi
export CHROMIUM

# Once per lock file; several builds may run this at once.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 flock .npm-ci.lock npm ci --no-audit --no-fund --loglevel=error
fi
exec node --test --test-concurrency=1 console.test.mjs
