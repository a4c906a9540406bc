#!/usr/bin/env bash
# The launcher's window against a bare web view of our own, in a private X display and D-Bus
# session with a fresh, unlocked keyring (bench_window.mjs says what it measures).
set -euo pipefail
bench_about="the window: repack under events, idle CPU, PSS, first pixels, script size"
source "$(dirname "$(realpath "$0")")/lib.sh"
bench_start "$@"
[[ -x "$build/bench/launcher-bench" ]] || { echo "no launcher-bench in $build/bench" >&2; exit 2; }

# The display, the session bus, the keyring daemon and the web views keep every file in the
# scratch folder: none of them reaches the user's keyring, home, cache or runtime folders.
source "$(dirname "$(realpath "$0")")/../scripts/private-home.sh"
private_home "$work"
xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- bash -c '
  printf %s "bench-pass" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  gdbus wait --session --timeout 10 org.freedesktop.secrets
  node "$0" "$1" "$2"' "$(dirname "$(realpath "$0")")/bench_window.mjs" "$build" "$runs"
