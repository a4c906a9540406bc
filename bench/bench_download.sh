#!/usr/bin/env bash
# Patch download + verify + decompress + stage of 256 MiB of patch files over loopback, against
# `curl | zstd -d` of the same files from the same local site (which neither verifies digests
# nor writes files); and the download's peak memory growth against one file held whole twice.
# Usage: bench/bench_download.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
site_pid=""
cleanup() {
  [[ -n "$site_pid" ]] && kill "$site_pid" 2>/dev/null && wait "$site_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Eight files of 32 MiB that compress to about three quarters (base64 of random bytes).
mkdir -p "$work/data/patch-files" "$work/client" "$work/tmp"
for n in 1 2 3 4 5 6 7 8; do
  head -c 24M /dev/urandom | base64 -w 0 | head -c 32M >"$work/data/patch-files/file-$n"
done

"$build/test-site" "$work/data" >"$work/site.out" &
site_pid=$!
for _ in $(seq 100); do [[ -s "$work/site.out" ]] && break; sleep 0.1; done
base=$(head -n 1 "$work/site.out")

"$build/bench/bench_download_client" describe "$base" "$work/data/patch-files" >"$work/list.json"
read -r ours growth largest < <(TMPDIR="$work/tmp" \
  "$build/bench/bench_download_client" download "$work/list.json" "$work/client")

start=$(date +%s.%N)
for n in 1 2 3 4 5 6 7 8; do
  curl -sf -H "accept-encoding: identity" "$base/patch-files/file-$n" | zstd -d -q >/dev/null
done
theirs=$(awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN { print a - b }')

printf 'download_patch_files_from_list: %.3f s   curl | zstd -d: %.3f s   ratio (ours/curl+zstd): %.2f\n' \
  "$ours" "$theirs" "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { print a / b }')"
# The bound: one file whole twice; what lies beyond it is working memory (the zstd decoder's
# window, transfer buffers), independent of the number of files.
printf 'peak memory growth: %.1f MiB   largest file compressed + decompressed: %.1f MiB   beyond that: %.1f MiB\n' \
  "$(awk -v a="$growth" 'BEGIN { print a / 1048576 }')" \
  "$(awk -v a="$largest" 'BEGIN { print a / 1048576 }')" \
  "$(awk -v a="$growth" -v b="$largest" 'BEGIN { print (a - b) / 1048576 }')"
