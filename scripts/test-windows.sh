#!/usr/bin/env bash
# Cross-compiles the Windows layer (tests/windows: every Windows unit, the code it uses and both
# programs' resources) with mingw-w64 into build-windows/ and runs its tests under Wine in a
# throwaway prefix; compiles every source of the launcher's core and the updater program for
# Windows into build-windows-core/. Installs the cross toolchain and Wine when they are missing.
# Ends with one summary line and a non-zero exit when anything failed. Arguments go to ctest
# (such as -R REGEX to run some tests only).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh cmake ninja-build g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev \
  wine wine64 libgtest-dev nlohmann-json3-dev \
  libasio-dev libcurl4-openssl-dev libicu-dev libssl-dev libtbb-dev libzip-dev libzstd-dev

cmake -S tests/windows -B build-windows -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" >/dev/null
cmake --build build-windows -j "$(nproc)"

# The whole core against the libraries' headers alone (they have no Windows build here): a POSIX
# call creeping into shared code fails this compile. Nothing of it is linked.
cmake -S . -B build-windows-core -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
  -DLAUNCHER_COMPILE_ONLY=ON -DLAUNCHER_BUILD_WINDOW=OFF >/dev/null
cmake --build build-windows-core -j "$(nproc)"

# A prefix of its own, made once before the tests start so that they do not race to make it;
# no Mono or Gecko: nothing here needs them.
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX=$(mktemp -d)
# Wine's first start makes menus, desktop entries and MIME files in the XDG folders: its own.
source scripts/private-home.sh
private_home "$WINEPREFIX/unix-user"
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
wineboot -i >/dev/null 2>&1

if ctest --test-dir build-windows -j "$(nproc)" --output-on-failure "$@"; then
  echo "test-windows: PASS (core compiled; Windows layer under $(wine --version 2>/dev/null))"
else
  echo "test-windows: FAIL (core compiled; Windows layer under $(wine --version 2>/dev/null))"
  exit 1
fi
