#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the native suite (CTest), the page's
# unit and browser tests, and the real-window tests, inside a private D-Bus session with an
# unlocked throwaway keyring and a virtual display; then the native suite again from an
# AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/), and a short run of every
# fuzz target. The ThreadSanitizer run is by hand: see cmake/project_options.cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
session() { xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$@"; }
scripts/install-deps.sh
scripts/build.sh
session scripts/test-in-session.sh
cmake -S . -B build-asan -G Ninja -DLAUNCHER_SANITIZE=address >/dev/null
cmake --build build-asan -j "$(nproc)"
session scripts/test-in-session.sh asan
scripts/fuzz.sh 3
