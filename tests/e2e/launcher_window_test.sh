#!/usr/bin/env bash
# The launcher's window in a real X session: it opens centred at 1224 x 731 without
# decorations, draws its page (the screenshot is not blank), and a close request from the system
# ends the program with exit code 0.
# It runs the test launcher (launcher-e2e), which is the launcher's own run routine, window and
# page, but whose page reads its site origin from the script the test injects: the page and the
# commands then talk only to a local test site on a free port, never to the built-in site.
#   launcher_window_test.sh <launcher-e2e> <x11_close_request> <test-site> <make-demo-site>
#                           <screenshot folder>
set -euo pipefail
launcher=$1 close_request=$2 test_site=$3 make_site=$4 shots=$5
[[ -n "${DISPLAY:-}" ]] || { echo "needs an X display"; exit 77; }
# Generous: on a loaded machine the first paint can take many seconds.
limit=60

root="$(mktemp -d)"
trap 'kill ${pid:-} ${site:-} 2>/dev/null || true; rm -rf "$root"' EXIT
mkdir -p "$root/site" "$root/home" "$shots"

source "$(dirname "$0")/../support/start-test-site.sh"
start_test_site "$test_site" "$root/site" "$root/site.out"
"$make_site" "$root/site" "$root/client" "$origin" >/dev/null
printf 'globalThis.launcherTestSiteOrigin = "%s";\n' "$origin" >"$root/injected.js"

# Page console lines and WebKit's messages go to a file, shown when the test fails.
env -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_CONFIG_HOME HOME="$root/home" \
  ZQ_LAUNCHER_AUTH_BASE_URL="$origin" ZQ_LAUNCHER_UPDATE_URL="$origin/launcher/linux/version.json" \
  ZQ_LAUNCHER_TEST_SCRIPT="$root/injected.js" "$launcher" 2>"$root/launcher.err" & pid=$!
failures=0
report() { echo "FAIL: $1"; failures=$((failures + 1)); }
give_up() { report "$1"; cat "$root/launcher.err"; exit 1; }

window=$(timeout "$limit" xdotool search --sync --onlyvisible --pid "$pid" --name '^Launcher$' |
  head -1) || true
[[ -n "$window" ]] || give_up "no window titled Launcher within ${limit}s"

info=$(xwininfo -id "$window")
field() { awk -F: -v key="$1" '$1 ~ key { gsub(/ /, "", $2); print $2 }' <<<"$info"; }
screen=$(xwininfo -root | awk -F: '/Width|Height/ { gsub(/ /, "", $2); printf "%s ", $2 }')
read -r screen_w screen_h <<<"$screen"
width=$(field "  Width") height=$(field "  Height")
x=$(field "Absolute upper-left X") y=$(field "Absolute upper-left Y")
check() { eval "$2" || report "$1"; }
check "size ${width}x${height}, expected 1224x731" '[[ $width == 1224 && $height == 731 ]]'
check "position $x,$y is not centred on ${screen_w}x${screen_h}" \
  '(( x == (screen_w - 1224) / 2 && (y - (screen_h - 731) / 2) ** 2 <= 1 ))'
# Motif hints: flags, functions, decorations; decorations 0 means no frame at all.
hints=$(xprop -id "$window" _MOTIF_WM_HINTS)
check "decorations requested: $hints" '[[ $hints =~ =\ 0x[0-9a-f]+,\ 0x[0-9a-f]+,\ 0x0 ]]'
check "maximize or resize offered: $hints" '[[ $hints =~ =\ 0x[0-9a-f]+,\ 0x2c, ]]'

# The page's first paint.
"$(dirname "$0")/../../scripts/screenshot-when-drawn.sh" "$window" "$shots/launcher-window.png" \
  "$limit" 2>>"$root/launcher.err" || give_up "the window still shows a blank picture after ${limit}s"

"$close_request" "$window"
code=0
timeout "$limit" tail --pid="$pid" -f /dev/null || give_up "still running ${limit}s after close"
wait "$pid" || code=$?
pid=
check "exit code $code after close, expected 0" '[[ $code == 0 ]]'
if ((failures)); then
  cat "$root/launcher.err"
  exit 1
fi
echo "launcher window: 1224x731 at $x,$y, undecorated, page drawn, exit 0 on close"
