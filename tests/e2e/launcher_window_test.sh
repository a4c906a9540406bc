#!/usr/bin/env bash
# The launcher's window in a real X session: it opens centred at 1224 x 731 without
# decorations, draws its page (the screenshot is not blank), and a close request from the system
# ends the program with exit code 0, also while the page's folder picker is open (tried 20 times
# on a busy machine).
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
picker_runs=20
busy=()

root="$(mktemp -d)"
trap 'kill ${pid:-} ${site:-} "${busy[@]}" 2>/dev/null || true; rm -rf "$root"' EXIT
mkdir -p "$root/site" "$root/home" "$shots"

source "$(dirname "$0")/../support/start-test-site.sh"
start_test_site "$test_site" "$root/site" "$root/site.out"
"$make_site" "$root/site" "$root/client" "$origin" >/dev/null
printf 'globalThis.launcherTestSiteOrigin = "%s";\n' "$origin" >"$root/injected.js"

# A second run opens the folder picker as soon as its page has loaded.
{
  cat "$root/injected.js"
  echo "addEventListener('load', () => window.__GREYHOLLOWS__.invoke('pick_folder'));"
} >"$root/injected-picker.js"

failures=0
report() { echo "FAIL: $1"; failures=$((failures + 1)); }
give_up() { report "$1"; cat "$root/launcher.err"; exit 1; }

# Starts the launcher with the injected script $1 and waits for its window (in $window).
# Page console lines and WebKit's messages go to a file, shown when the test fails.
start_launcher() {
  env -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_CONFIG_HOME HOME="$root/home" \
    ZQ_LAUNCHER_AUTH_BASE_URL="$origin" ZQ_LAUNCHER_UPDATE_URL="$origin/launcher/linux/version.json" \
    ZQ_LAUNCHER_TEST_SCRIPT="$1" "$launcher" 2>"$root/launcher.err" & pid=$!
  # xdotool's own wait gives up with BadWindow when another window goes while it looks.
  window=$(timeout "$limit" bash -c 'until xdotool search --onlyvisible --pid "$1" --name "^Launcher$"
    do sleep 0.1; done 2>/dev/null' _ "$pid" | head -1) || true
  [[ -n "$window" ]] || give_up "no window titled Launcher within ${limit}s"
}

# Sends the system's close request and checks that the launcher ends with exit code 0 ($1 says
# when).
close_and_check_exit() {
  "$close_request" "$window"
  local code=0
  timeout "$limit" tail --pid="$pid" -f /dev/null || give_up "still running ${limit}s after close $1"
  wait "$pid" || code=$?
  pid=
  check "exit code $code after close $1, expected 0" '[[ $code == 0 ]]'
}

check() { eval "$2" || report "$1"; }

start_launcher "$root/injected.js"

info=$(xwininfo -id "$window")
field() { awk -F: -v key="$1" '$1 ~ key { gsub(/ /, "", $2); print $2 }' <<<"$info"; }
screen=$(xwininfo -root | awk -F: '/Width|Height/ { gsub(/ /, "", $2); printf "%s ", $2 }')
read -r screen_w screen_h <<<"$screen"
width=$(field "  Width") height=$(field "  Height")
x=$(field "Absolute upper-left X") y=$(field "Absolute upper-left Y")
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

close_and_check_exit ""

# The picker is a second window of the launcher's own. A close request that came while it was
# being shown was now and then ignored on a busy machine, so a fresh launcher opens it again and
# again beside one busy loop per core, and the request goes out the moment the picker shows.
for _ in $(seq "$(nproc)"); do
  (while :; do :; done) &
  busy+=($!)
done
for run in $(seq "$picker_runs"); do
  start_launcher "$root/injected-picker.js"
  timeout "$limit" bash -c 'until (($(xdotool search --onlyvisible --pid "$1" | wc -l) >= 2)); do
    :; done 2>/dev/null' _ "$pid" || give_up "no folder picker within ${limit}s (run $run)"
  close_and_check_exit "with the folder picker open (run $run of $picker_runs)"
done
kill "${busy[@]}"
busy=()
if ((failures)); then
  cat "$root/launcher.err"
  exit 1
fi
echo "launcher window: 1224x731 at $x,$y, undecorated, page drawn, exit 0 on close (picker open or not)"
