#!/usr/bin/env bash
# The executable digest (sha256_file_hex) against sha256sum on one 512 MiB file, page cache warm.
# Usage: bench/bench_digest.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

file="$work/RErudu.exe"
head -c 512M /dev/urandom >"$file"
cat "$file" >/dev/null

read -r ours ours_digest < <("$build/bench/bench_digest" "$file")
start=$(date +%s.%N)
theirs_digest=$(sha256sum "$file" | cut -d' ' -f1)
theirs=$(awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN { print a - b }')

[[ "$ours_digest" == "$theirs_digest" ]] || { echo "digests differ" >&2; exit 1; }
printf 'sha256_file_hex: %.3f s   sha256sum: %.3f s   ratio (ours/sha256sum): %.2f\n' \
  "$ours" "$theirs" "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { print a / b }')"
