#!/usr/bin/env bash
# `cmake --install` gives a prefix from which the launcher runs and updates itself: the launcher
# and the updater side by side in a folder of their own (a self-update starts the updater from
# the launcher's real folder and replaces the files there), one command in bin/ linking to the
# launcher, a desktop entry naming the installed launcher by its absolute path, and the icons it
# names. Then, with an X display, the launcher started through bin/ installs an update from a
# local test site: the updater replaces the program in its folder and starts it again.
#   install_layout_test.sh <build folder> <built launcher> <built updater> <test-site>
set -uo pipefail
build=$1 launcher=$2 updater=$3 test_site=$4
cmake=$(command -v cmake)
root=$(mktemp -d)
trap 'kill ${pid:-} ${site:-} 2>/dev/null; rm -rf "$root"' EXIT
failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
programs=lib/greyhollows-launcher

# The text of the entry's Exec= command, its quoting and escapes undone (one quoted argument).
exec_path() {
  local value
  value=$(sed -n 's/^Exec=//p' "$1")
  [[ $value == \"*\" ]] || { printf '%s' "$value"; return; }
  value=${value:1:${#value}-2}
  value=${value//\\\\/\\}   # the entry's string escape
  value=$(sed -E 's/\\(["`$\\])/\1/g' <<<"$value")
  printf '%s' "${value//%%/%}"
}

# check_prefix <where the files are> <the prefix the programs run from>
check_prefix() {
  local files=$1 prefix=$2
  for pair in "launcher $launcher" "updater $updater"; do
    read -r name built <<<"$pair"
    [[ -x "$files/$programs/$name" && ! -L "$files/$programs/$name" ]] ||
      { fail "no program $programs/$name"; continue; }
    cmp -s "$files/$programs/$name" "$built" || fail "$programs/$name is not the built program"
  done
  local in_bin
  in_bin=$(ls -A "$files/bin")
  [[ $in_bin == greyhollows-launcher ]] || fail "bin/ holds: $(tr '\n' ' ' <<<"$in_bin")"
  local link
  link=$(readlink "$files/bin/greyhollows-launcher")
  [[ $link == "../$programs/launcher" ]] || fail "bin/greyhollows-launcher links to '$link'"
  local entry="$files/share/applications/com.greyhollows.launcher.desktop"
  local exec
  exec=$(exec_path "$entry" 2>/dev/null)
  [[ $exec == "$prefix/$programs/launcher" ]] || fail "desktop entry starts '$exec'"
  local icon
  icon=$(sed -n 's/^Icon=//p' "$entry" 2>/dev/null)
  for size in 32x32 128x128; do
    [[ -f "$files/share/icons/hicolor/$size/apps/$icon.png" ]] || fail "no $size icon named ${icon:-?}"
  done
  # Every file installed is listed (without DESTDIR), so that the install can be removed.
  local destdir=${files%"$prefix"}
  while read -r listed; do
    [[ -e $destdir$listed || -L $destdir$listed ]] ||
      fail "install_manifest.txt lists $listed, which is missing"
  done <"$build/install_manifest.txt"
  for name in bin/greyhollows-launcher share/applications/com.greyhollows.launcher.desktop; do
    grep -qxF "$prefix/$name" "$build/install_manifest.txt" ||
      fail "install_manifest.txt does not list $name"
  done
}

# A prefix with characters the desktop entry must quote, and one staged under DESTDIR.
prefix="$root/pre fix \$HOME \"q\" 100%"
env -i PATH=/nonexistent "$cmake" --install "$build" --prefix "$prefix" >/dev/null ||
  { echo "FAIL: cmake --install --prefix"; exit 1; }
check_prefix "$prefix" "$prefix"
env -i PATH=/nonexistent DESTDIR="$root/stage" "$cmake" --install "$build" --prefix /opt/gh \
  >/dev/null || { echo "FAIL: cmake --install with DESTDIR"; exit 1; }
check_prefix "$root/stage/opt/gh" /opt/gh
if ((failures)); then
  echo "installed:"
  (cd "$root" && find . | sort)
  exit 1
fi
echo "cmake --install: programs in $programs, bin/greyhollows-launcher, desktop entry and icons"

[[ -n "${DISPLAY:-}" ]] || { echo "no X display: the installed copy's self-update is not tried"; exit 77; }
# The published update: a launcher that records where it was started from and then ends.
mkdir -p "$root/site/launcher/linux" "$root/package" "$root/home" "$root/cache"
printf '#!/bin/sh\nprintf "%%s\\n" "$0" "$PWD" >"$INSTALL_LAYOUT_RESTARTED"\n' \
  >"$root/package/launcher"
chmod 755 "$root/package/launcher"
(cd "$root/package" && zip -q -X "$root/site/launcher/linux/update.zip" launcher)
source "$(dirname "$0")/../support/start-test-site.sh"
start_test_site "$test_site" "$root/site" "$root/site.out"
sha=$(sha256sum "$root/site/launcher/linux/update.zip" | cut -d' ' -f1)
printf '{"version":"99.0.0","url":"%s/launcher/linux/update.zip","sha256":"%s"}' "$origin" "$sha" \
  >"$root/site/launcher/linux/version.json"

# Started through the command in bin/, from another folder, with a PATH that finds nothing.
record="$root/restarted.txt"
(cd "$root" && env -u XDG_DATA_HOME -u XDG_CONFIG_HOME PATH=/nonexistent HOME="$root/home" \
  XDG_CACHE_HOME="$root/cache" TMPDIR="$root" INSTALL_LAYOUT_RESTARTED="$record" \
  ZQ_LAUNCHER_UPDATE_URL="$origin/launcher/linux/version.json" \
  "$prefix/bin/greyhollows-launcher" 2>"$root/launcher.err") & pid=$!
limit=$((SECONDS + 120))
until [[ -s $record ]] || ((SECONDS > limit)); do sleep 0.1; done
log="$prefix/$programs/updater.log"
[[ -s $record ]] || { fail "the updated launcher was not started within 120 s"; cat "$root/launcher.err" "$log"; exit 1; }
wait "$pid" || fail "the launcher ended with exit code $? after handing over to the updater"
mapfile -t started <"$record"
[[ ${started[0]} == "$prefix/$programs/launcher" ]] || fail "restarted as ${started[0]}"
[[ ${started[1]} == "$prefix/$programs" ]] || fail "restarted in ${started[1]}"
cmp -s "$prefix/$programs/launcher" "$root/package/launcher" || fail "the launcher was not replaced"
cmp -s "$prefix/$programs/updater" "$updater" || fail "the updater changed"
[[ $(readlink "$prefix/bin/greyhollows-launcher") == "../$programs/launcher" ]] ||
  fail "bin/greyhollows-launcher changed"
[[ $(ls -A "$prefix/bin") == greyhollows-launcher ]] || fail "bin/ gained files: $(ls -A "$prefix/bin")"
if ((failures)); then cat "$log"; exit 1; fi
echo "the installed launcher, started through bin/, updated itself in $programs"
