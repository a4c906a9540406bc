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

demo="${XDG_DATA_HOME:-$HOME/.local/share}/greyhollows-demo"
rm -rf "$demo"
mkdir -p "$demo"
build-demo/make-demo-site "$demo/site" "$demo/client" "$origin" >/dev/null
build-demo/test-site "$demo/site" "$port" >"$demo/site.log" 2>&1 &
site=$!
trap 'kill "$site" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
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
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  build-demo/launcher
else
  echo "No display: running on a virtual one; screenshot in $demo/launcher.png (Ctrl+C ends)."
  # A private session bus with a throwaway unlocked keyring (in a home of the demo's own) keeps
  # the session store working without a prompt.
  export HOME="$demo/home"
  mkdir -p "$HOME"
  xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- bash -c '
    printf %s demo | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    "$1/build-demo/launcher" & launcher=$!
    sleep 6 && /usr/bin/import -window root "$2/launcher.png" && echo "screenshot saved"
    wait "$launcher"' _ "$PWD" "$demo"
fi
