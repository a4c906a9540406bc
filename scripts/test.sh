#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the native suite (CTest), the page's
# unit and browser tests, and the real-window tests, inside a private D-Bus session with an
# unlocked throwaway keyring and a virtual display; then a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- scripts/test-in-session.sh
scripts/fuzz.sh 3
