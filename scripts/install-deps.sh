#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent and quiet when all is there.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev libsdl2-image-dev
  libbox2d-dev libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libcli11-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core xvfb xauth
  libfontconfig-dev libharfbuzz-dev libfribidi-dev
  fonts-wqy-microhei fonts-lohit-deva fonts-hosny-amiri
  clang libclang-rt-14-dev
  libcpp-httplib-dev libsqlite3-dev wrk libboost-dev
  postgresql libpqxx-dev nginx
  python3
  desktop-file-utils curl
  time imagemagick
  libpng-dev libturbojpeg0-dev chromium
)
# The console's browser tests run on Node; a machine that has Node from elsewhere keeps it (its
# npm comes with it, and Debian's npm would not install beside it).
command -v node >/dev/null || PACKAGES+=(nodejs)
command -v npm >/dev/null || PACKAGES+=(npm)
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
