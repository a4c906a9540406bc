#!/usr/bin/env bash
# Draws the launcher's emblem (a gold ring over two hollow hills on a dark rounded tile) and
# writes every icon file the program and its packages carry into shell/icons/.
# Needs ImageMagick's /usr/bin/convert (not the /usr/local/bin stand-in) and python3.
set -euo pipefail
cd "$(dirname "$0")/.."
convert=/usr/bin/convert
out=shell/icons
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$convert" -size 1024x1024 xc:none \
  -fill '#1c1714' -stroke '#6b5a45' -strokewidth 24 -draw 'roundrectangle 40,40 984,984 190,190' \
  -fill none -stroke '#dcc29a' -strokewidth 56 -draw 'circle 512,430 512,190' \
  -fill '#dcc29a' -stroke none -draw 'polygon 150,850 420,470 560,660 640,560 874,850' \
  -fill '#1c1714' -draw 'polygon 330,850 420,700 510,850' \
  -fill '#1c1714' -draw 'polygon 600,850 660,760 720,850' \
  -define png:color-type=6 "$work/emblem.png"

size_png() { "$convert" "$work/emblem.png" -resize "$1x$1" -define png:color-type=6 "PNG32:$2"; }
size_png 32 "$out/32x32.png"
size_png 128 "$out/128x128.png"
size_png 256 "$out/128x128@2x.png"
for size in 16 24 32 48 64 128 256 512 1024; do size_png "$size" "$work/$size.png"; done

# The executable's icon group: 32, 16, 24, 48, 64 and 256 pixels, in that order.
"$convert" "$work/32.png" "$work/16.png" "$work/24.png" "$work/48.png" "$work/64.png" \
  "$work/256.png" "$out/icon.ico"

# ICNS: a big-endian container of PNG images keyed by four-letter size codes.
python3 - "$work" "$out/icon.icns" <<'PY'
import pathlib, struct, sys
work, target = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
chunks = b""
for code, size in [("ic11", 32), ("ic12", 64), ("ic07", 128), ("ic08", 256),
                   ("ic13", 256), ("ic09", 512), ("ic14", 512), ("ic10", 1024)]:
    data = (work / f"{size}.png").read_bytes()
    chunks += code.encode() + struct.pack(">I", len(data) + 8) + data
target.write_bytes(b"icns" + struct.pack(">I", len(chunks) + 8) + chunks)
PY
echo "icons written to $out"
