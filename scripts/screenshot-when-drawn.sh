#!/usr/bin/env bash
# Saves a screenshot of the X window WINDOW_ID (taken from the root window, as the user sees it)
# once the window shows a drawn page: a blank web view has almost no contrast, a drawn page a
# lot. Tries every half second, up to LIMIT seconds (default 60: a loaded machine can take many
# seconds for the first paint). Exit code 1 when the window stayed blank.
#   screenshot-when-drawn.sh WINDOW_ID OUTPUT.png [LIMIT]
set -euo pipefail
window=$1 output=$2 limit=${3:-60}
geometry=$(xwininfo -id "$window" | awk -F: '
  /Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 }
  /  Width/ { w = $2 } /  Height/ { h = $2 }
  END { gsub(/ /, "", w); gsub(/ /, "", h); gsub(/ /, "", x); gsub(/ /, "", y)
        printf "%sx%s+%s+%s", w, h, x, y }')
deadline=$((SECONDS + limit))
while :; do
  # A picture that cannot be taken or measured yet counts as blank.
  deviation=$(import -window root "$output" && /usr/bin/convert "$output" -crop "$geometry" \
    +repage -colorspace Gray -format '%[fx:standard_deviation]' info: 2>&1) || true
  awk -v d="$deviation" 'BEGIN { exit !(d + 0 > 0.02) }' && exit 0
  ((SECONDS < deadline)) || break
  sleep 0.5
done
echo "window $window at $geometry still shows a blank picture after ${limit}s: $deviation" >&2
exit 1
