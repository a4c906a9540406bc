#!/usr/bin/env bash
# Installs every Debian package and npm module the build, the demo and the tests need.
# Safe to run again: only missing packages are installed, and npm modules only when the
# page's lock file changed.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
  libcurl4-openssl-dev nlohmann-json3-dev libssl-dev libzstd-dev zstd libbrotli-dev
  libzip-dev zipcmp zipmerge ziptool zip unzip libtbb-dev libasio-dev libicu-dev
  libsecret-1-dev libgtk-3-dev libwebkit2gtk-4.1-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev
  xvfb xauth xdotool x11-utils imagemagick dbus dbus-x11 gnome-keyring libsecret-tools
  chromium curl ca-certificates
  # scripts/test-windows.sh: the cross compiler and Wine
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine wine64
)

scripts/install-packages.sh "${packages[@]}"

# Node.js and npm come with the machine (Node 20); Debian's npm package would clash with them.
command -v npm >/dev/null || { echo "npm is missing: install Node.js 20 with npm" >&2; exit 1; }
scripts/install-ui-modules.sh
