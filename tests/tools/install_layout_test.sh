#!/usr/bin/env bash
# `cmake --install` gives a prefix from which the launcher runs and updates itself: the launcher
# and the updater side by side (a self-update starts the updater from the launcher's folder), the
# desktop entry naming the installed program, and the icons it names.
#   install_layout_test.sh <build folder> <built launcher> <built updater>
set -uo pipefail
build=$1 launcher=$2 updater=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
for pair in "bin/launcher $launcher" "bin/updater $updater"; do
  read -r installed built <<<"$pair"
  [[ -x "$prefix/$installed" ]] || { fail "no executable $installed"; continue; }
  cmp -s "$prefix/$installed" "$built" || fail "$installed is not the built program"
done
entry="$prefix/share/applications/com.greyhollows.launcher.desktop"
grep -qx 'Exec=launcher' "$entry" 2>/dev/null || fail "no desktop entry starting launcher"
icon=$(sed -n 's/^Icon=//p' "$entry" 2>/dev/null)
for size in 32x32 128x128; do
  [[ -f "$prefix/share/icons/hicolor/$size/apps/$icon.png" ]] || fail "no $size icon named ${icon:-?}"
done
if ((failures)); then
  echo "installed:"
  (cd "$prefix" && find . -type f | sort)
  exit 1
fi
echo "cmake --install: launcher and updater side by side, desktop entry and icons"
