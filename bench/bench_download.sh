#!/usr/bin/env bash
# Patch download + verify + decompress + stage of 256 MiB of patch files (eight files) over
# loopback, against `curl URL | zstd -d > file` of the same files from the same local site onto
# the same disk (which verifies no digest, and writes new files each time): into an empty staging
# folder, and again into the folder the first download filled (as a download cut short leaves
# it); and the download's peak memory growth against a bound of 64 MiB, for that list and for the
# same list claiming 4 GiB of content per file.
set -euo pipefail
bench_about="patch download of 256 MiB (into an empty and into a filled staging folder) against curl | zstd -d > file, and its peak memory"
source "$(dirname "$(realpath "$0")")/lib.sh"
bench_start "$@"
site_pid=""
cleanup() {
  [[ -n "$site_pid" ]] && kill "$site_pid" 2>/dev/null && wait "$site_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Eight files of 32 MiB that compress to about three quarters (base64 of random bytes).
mkdir -p "$work/data/patch-files" "$work/client" "$work/cache" "$work/curl"
for n in 1 2 3 4 5 6 7 8; do
  head -c 24M /dev/urandom | base64 -w 0 | head -c 32M >"$work/data/patch-files/file-$n"
done

"$build/test-site" "$work/data" >"$work/site.out" &
site_pid=$!
for _ in $(seq 600); do [[ -s "$work/site.out" ]] && break; sleep 0.1; done
base=$(head -n 1 "$work/site.out")
[[ "$base" == http* ]] || { echo "the local site did not start" >&2; exit 1; }
"$build/bench/bench_download_client" describe "$base" "$work/data/patch-files" >"$work/list.json"

# The staging folder goes to the cache folder, on the same disk as curl's output.
launcher_download() {
  XDG_CACHE_HOME="$work/cache" "$build/bench/bench_download_client" download "$work/list.json" \
    "$work/client" >"$work/memory"
}
claimed_download() {
  XDG_CACHE_HOME="$work/cache" "$build/bench/bench_download_client" claim "$work/list.json" \
    "$work/client" $((4 << 30)) >"$work/memory"
}
curl_zstd() {
  local n
  for n in 1 2 3 4 5 6 7 8; do
    curl -sf -H "accept-encoding: identity" "$base/patch-files/file-$n" |
      zstd -d -q >"$work/curl/file-$n"
  done
}

ours=() theirs=() again=() again_theirs=() growth=() claimed=() bound=()
for ((run = 0; run < runs; run++)); do
  rm -rf "$work/cache" "$work/curl"/*
  bench_pair "$run" launcher_download curl_zstd
  ours+=("$a_wall") theirs+=("$b_wall")
  read -r _ bytes <"$work/memory"
  growth+=("$(awk -v b="$bytes" 'BEGIN { print b / 1048576 }')")
  # The staging folder still holds every file of the download before, on the disk by now.
  rm -rf "$work/curl"/*
  sync
  bench_pair "$run" launcher_download curl_zstd
  again+=("$a_wall") again_theirs+=("$b_wall")
  claimed_download
  read -r _ bytes <"$work/memory"
  claimed+=("$(awk -v b="$bytes" 'BEGIN { print b / 1048576 }')")
  bound+=(64)
  cmp -s "$work/curl/file-1" "$work/data/patch-files/file-1" || { echo "curl | zstd differs" >&2; exit 1; }
done
bench_ratio "patch download of 256 MiB, wall" s "curl | zstd -d > file" 1.30 "${ours[*]}" "${theirs[*]}"
bench_ratio "patch download of 256 MiB into a filled staging folder, wall" s \
  "curl | zstd -d > file" 1.30 "${again[*]}" "${again_theirs[*]}"
# The bound holds whatever the list claims: files are streamed, never held whole.
bench_ratio "patch download of 256 MiB, peak memory growth" MiB "bound" 1.00 "${growth[*]}" \
  "${bound[*]}"
bench_ratio "patch download of files listed at 4 GiB, peak memory growth" MiB "bound" 1.00 \
  "${claimed[*]}" "${bound[*]}"
