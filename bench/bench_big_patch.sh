#!/usr/bin/env bash
# A patch of 12,000 small files (a quarter replacing entries of a 6,000-entry client, the rest
# new) downloaded, applied and repacked by `launcher-invoke download_game_patches` against the
# local site, against curl fetching the same files over one connection and `zstd -d` of them
# (no digest, no archive); and the command's peak memory against that of the patch check alone,
# which holds the same list: the patch itself must add next to nothing per file.
set -euo pipefail
bench_about="a 12,000-file patch end to end against curl + zstd -d, and its peak memory"
source "$(dirname "$(realpath "$0")")/lib.sh"
bench_start "$@"
files=12000
site_pid=""
cleanup() {
  [[ -n "$site_pid" ]] && kill "$site_pid" 2>/dev/null && wait "$site_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The site's address goes into the list, so a free port is taken first and the site started on it.
mkdir -p "$work/empty" "$work/home" "$work/cache"
"$build/test-site" "$work/empty" >"$work/probe.out" &
probe=$!
for _ in $(seq 600); do [[ -s "$work/probe.out" ]] && break; sleep 0.1; done
base=$(head -n 1 "$work/probe.out")
kill "$probe" && wait "$probe" 2>/dev/null || true
[[ "$base" == http* ]] || { echo "the local site did not start" >&2; exit 1; }
"$build/bench/make_patch_site" "$work/data" "$work/pristine" "$base" "$files" >"$work/samples"
"$build/test-site" "$work/data" "${base##*:}" >"$work/site.out" &
site_pid=$!
for _ in $(seq 600); do [[ -s "$work/site.out" ]] && break; sleep 0.1; done
[[ "$(head -n 1 "$work/site.out")" == "$base" ]] || { echo "the local site did not start" >&2; exit 1; }

invoke() {
  env HOME="$work/home" XDG_CACHE_HOME="$work/cache" ZQ_LAUNCHER_AUTH_BASE_URL="$base" \
    /usr/bin/time -f %M -o "$work/peak" "$build/launcher-invoke" "$1" \
    "{\"clientFolder\":\"$work/client\",\"clientVersionKey\":\"grey-hollows\"}" >"$work/answer"
}
patch_client() { invoke download_game_patches; }
for ((i = 0; i < files; i++)); do
  printf 'url = "%s/patch-files/cell-%d"\noutput = "%s/curl/cell-%d.zst"\n' "$base" "$i" "$work" "$i"
done >"$work/curl.config"
curl_zstd() {
  rm -rf "$work/curl"
  mkdir "$work/curl"
  curl -sf -H "accept-encoding: identity" -K "$work/curl.config"
  (cd "$work/curl" && find . -name '*.zst' -print0 | xargs -0 zstd -d -q --rm)
}

ours=() theirs=() peaks=() check_peaks=()
for ((run = 0; run < runs; run++)); do
  rm -rf "$work/client" "$work/cache"
  cp -a "$work/pristine" "$work/client"
  invoke check_game_patches
  check_peaks+=("$(cat "$work/peak")")
  bench_pair "$run" patch_client curl_zstd
  ours+=("$a_wall") theirs+=("$b_wall") peaks+=("$(cat "$work/peak")")
  grep -q '"currentVersion":0,"targetVersion":2,"fileCount":12000' "$work/answer" ||
    { echo "the patch did not answer as expected: $(cat "$work/answer")" >&2; exit 1; }
  invoke check_game_patches
  grep -q '"currentVersion":2,"targetVersion":2,"fileCount":0' "$work/answer" ||
    { echo "the client is not at level 2 after the patch" >&2; exit 1; }
  while IFS=$'\t' read -r entry key; do
    "$build/kxtool" cat "$work/client" "$entry" | cmp -s - "$work/data/patch-files/$key" ||
      { echo "$entry does not hold $key after the patch" >&2; exit 1; }
  done <"$work/samples"
done
bench_ratio "patch of 12,000 files, download + apply + repack, wall" s "curl + zstd -d" 3.00 \
  "${ours[*]}" "${theirs[*]}"
bench_ratio "patch of 12,000 files, peak resident memory" KiB "the check of the same list" 1.15 \
  "${peaks[*]}" "${check_peaks[*]}"
