#!/usr/bin/env bash
# Installs what is missing, builds the launcher for the local demo site and opens it.
# The demo site (tools/test_site) serves a sample game client's versions, a patch to level 2,
# news, a demo account and an update manifest of the running version, on 127.0.0.1.
# Without a display the launcher runs on a virtual one and a screenshot is saved instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

port="${DEMO_PORT:-8765}"
origin="http://127.0.0.1:$port"
cmake -S . -B build-demo -G Ninja -DLAUNCHER_SITE_ORIGIN="$origin" >/dev/null
cmake --build build-demo -j "$(nproc)" --target launcher updater test-site make-demo-site

# Everything the demo writes stays in build-demo/demo: its site, its client, and a home of its
# own for the launcher (the web view's storage and caches) and for its throwaway keyring, which a
# keyring daemon of its own serves on a private session bus. Nothing lands in the user's home,
# data, config, cache or runtime folders, or in the user's own keyring.
demo="$PWD/build-demo/demo"
rm -rf "$demo"
mkdir -p "$demo/home" "$demo/tmp" "$demo/runtime"
chmod 700 "$demo/runtime"
build-demo/make-demo-site "$demo/site" "$demo/client" "$origin" >/dev/null
build-demo/test-site "$demo/site" "$port" >"$demo/site.log" 2>&1 &
site=$!
trap 'kill "$site" 2>/dev/null || true' EXIT
for _ in $(seq 300); do
  grep -q "^http" "$demo/site.log" 2>/dev/null && break
  sleep 0.1
done
grep -q "^http" "$demo/site.log" || { cat "$demo/site.log" >&2; exit 1; }

cat <<INFO
Grey Hollows demo
  site:          $origin
  account:       demo / demo-pass
  client folder: $demo/client   (choose it in the settings; the game is a stand-in that
                 records its arguments in RErudu.args)
INFO

export ZQ_LAUNCHER_AUTH_BASE_URL="$origin"
export ZQ_LAUNCHER_UPDATE_URL="$origin/launcher/linux/version.json"
# The user's display stays reachable from the new home: X through its authority file, Wayland
# through the socket's full path (its usual name is relative to the old runtime folder).
if [[ -z "${XAUTHORITY:-}" && -f "$HOME/.Xauthority" ]]; then export XAUTHORITY="$HOME/.Xauthority"; fi
if [[ -n "${WAYLAND_DISPLAY:-}" && "$WAYLAND_DISPLAY" != /* && -n "${XDG_RUNTIME_DIR:-}" ]]; then
  export WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
fi
export HOME="$demo/home" TMPDIR="$demo/tmp" XDG_RUNTIME_DIR="$demo/runtime"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
# On a private session bus, a throwaway keyring unlocked with "demo" keeps the session store
# working without a prompt.
in_session='printf %s demo | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  gdbus wait --session --timeout 10 org.freedesktop.secrets
  exec "$@"'
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  dbus-run-session -- bash -c "$in_session" _ build-demo/launcher
else
  echo "No display: running on a virtual one; screenshot in $demo/launcher.png (Ctrl+C ends)."
  xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    dbus-run-session -- bash -c "$2" _ build-demo/launcher & launcher=$!
    window=$(timeout 60 xdotool search --sync --onlyvisible --name "^Launcher$" | head -1)
    scripts/screenshot-when-drawn.sh "$window" "$1/launcher.png" && echo "screenshot saved"
    wait "$launcher"' _ "$demo" "$in_session"
fi
