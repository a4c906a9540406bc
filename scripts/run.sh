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
targets=(launcher updater test-site make-demo-site)
# Without a display the screenshot comes from the launcher's test build, which says when its page
# is drawn.
[[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]] || targets+=(launcher-e2e)
cmake --build build-demo -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target "${targets[@]}"

# Everything the demo writes stays in build-demo/demo: its site, its client, and a home of its
# own for the launcher (the web view's storage and caches) and for its throwaway keyring, which a
# keyring daemon of its own serves on a private session bus. Nothing lands in the user's home,
# data, config, cache or runtime folders, or in the user's own keyring.
demo="$PWD/build-demo/demo"
rm -rf "$demo"
mkdir -p "$demo/tmp"
build-demo/make-demo-site "$demo/site" "$demo/client" "$origin" >/dev/null
build-demo/test-site "$demo/site" "$port" >"$demo/site.log" 2>&1 &
site=$!
trap 'kill "$site" 2>/dev/null || true' EXIT
until grep -q "^http" "$demo/site.log"; do
  if ! kill -0 "$site" 2>/dev/null; then
    cat "$demo/site.log" >&2
    echo "run.sh: the demo site could not start on port $port; is another program using it?" \
      "DEMO_PORT=<port> scripts/run.sh picks another." >&2
    exit 1
  fi
  sleep 0.1
done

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
source scripts/private-home.sh
private_home "$demo"
export TMPDIR="$demo/tmp"
# On a private session bus, a throwaway keyring unlocked with "demo" keeps the session store
# working without a prompt.
in_session='printf %s demo | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  gdbus wait --session --timeout 10 org.freedesktop.secrets
  exec "$@"'
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  dbus-run-session -- bash -c "$in_session" _ build-demo/launcher
else
  # The test build is the same launcher, window and page; its test hook adds a script to the page
  # that writes "DEMO page drawn" to the launcher's standard error once the sign-in dialog over
  # the site's news is painted, with every font and image loaded.
  echo "No display: running on a virtual one; screenshot in $demo/launcher.png (Ctrl+C ends)."
  { printf 'globalThis.launcherTestSiteOrigin = "%s";\n' "$origin"
    cat scripts/demo-page-drawn.js; } >"$demo/page-drawn.js"
  export ZQ_LAUNCHER_TEST_SCRIPT="$demo/page-drawn.js"
  xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    demo=$1 log=$1/launcher.log
    dbus-run-session -- bash -c "$2" _ build-demo/tests/e2e/launcher-e2e 2>"$log" & launcher=$!
    limit=$((SECONDS + 120))
    until grep -q "DEMO page drawn" "$log"; do
      if ! kill -0 "$launcher" 2>/dev/null || ((SECONDS > limit)); then
        echo "run.sh: the page was not drawn; the launcher says (in $log):" >&2
        tail -20 "$log" >&2
        exit 1
      fi
      sleep 0.2
    done
    window=$(xdotool search --onlyvisible --name "^Launcher$" | head -1)
    import -window "$window" "$demo/launcher.png" && echo "screenshot saved"
    wait "$launcher"' _ "$demo" "$in_session"
fi
