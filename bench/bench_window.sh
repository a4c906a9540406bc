#!/usr/bin/env bash
# Runs bench_window.mjs in a private X display and D-Bus session with a fresh, unlocked keyring.
# Usage: bench/bench_window.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=$(realpath "${1:-build}")
here=$(dirname "$(realpath "$0")")
exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- bash -c '
  export HOME="$(mktemp -d)"
  trap "rm -rf \"$HOME\"" EXIT
  printf %s "bench-pass" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  gdbus wait --session --timeout 10 org.freedesktop.secrets
  node "$0" "$1" "$2"' "$here/bench_window.mjs" "$build" "${2:-5}"
