#!/usr/bin/env bash
# The launcher binary in a real X session: its window opens centred at 1224 x 731 without
# decorations, shows a page (the screenshot is not blank), and a close request from the system
# ends the program with exit code 0.
#   launcher_window_test.sh <launcher> <x11_close_request> <screenshot folder>
set -euo pipefail
launcher=$1 close_request=$2 shots=$3
[[ -n "${DISPLAY:-}" ]] || { echo "needs an X display"; exit 77; }

home="$(mktemp -d)"
trap 'rm -rf "$home"; [[ -n "${pid:-}" ]] && kill "$pid" 2>/dev/null || true' EXIT
env -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME="$home" "$launcher" & pid=$!

window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" --name '^Launcher$' | head -1)
[[ -n "$window" ]] || { echo "FAIL: no window titled Launcher"; exit 1; }
sleep 3  # the page's first paint

info=$(xwininfo -id "$window")
field() { awk -F: -v key="$1" '$1 ~ key { gsub(/ /, "", $2); print $2 }' <<<"$info"; }
screen=$(xwininfo -root | awk -F: '/Width|Height/ { gsub(/ /, "", $2); printf "%s ", $2 }')
read -r screen_w screen_h <<<"$screen"
width=$(field "  Width") height=$(field "  Height")
x=$(field "Absolute upper-left X") y=$(field "Absolute upper-left Y")
failures=0
check() { if ! eval "$2"; then echo "FAIL: $1"; failures=$((failures + 1)); fi; }
check "size ${width}x${height}, expected 1224x731" '[[ $width == 1224 && $height == 731 ]]'
check "position $x,$y is not centred on ${screen_w}x${screen_h}" \
  '(( x == (screen_w - 1224) / 2 && (y - (screen_h - 731) / 2) ** 2 <= 1 ))'
# Motif hints: flags, functions, decorations; decorations 0 means no frame at all.
hints=$(xprop -id "$window" _MOTIF_WM_HINTS)
check "decorations requested: $hints" '[[ $hints =~ =\ 0x[0-9a-f]+,\ 0x[0-9a-f]+,\ 0x0 ]]'
check "maximize or resize offered: $hints" '[[ $hints =~ =\ 0x[0-9a-f]+,\ 0x2c, ]]'

mkdir -p "$shots"
import -window root "$shots/launcher-window.png"
deviation=$(/usr/bin/convert "$shots/launcher-window.png" -crop 1224x731+"$x"+"$y" +repage \
  -colorspace Gray -format '%[fx:standard_deviation]' info:)
check "the window shows a blank picture (deviation $deviation)" \
  "awk -v d=$deviation 'BEGIN { exit !(d > 0.02) }'"

"$close_request" "$window"
code=0
timeout 20 tail --pid="$pid" -f /dev/null || { echo "FAIL: still running after close"; exit 1; }
wait "$pid" || code=$?
pid=
check "exit code $code after close, expected 0" '[[ $code == 0 ]]'
if ((failures)); then exit 1; fi
echo "launcher window: 1224x731 at $x,$y, undecorated, page shown, exit 0 on close"
