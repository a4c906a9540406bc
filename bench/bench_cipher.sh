#!/usr/bin/env bash
# The archive cipher's throughput on one core, over a 256 MiB buffer in memory.
set -euo pipefail
bench_about="archive cipher throughput over 256 MiB on one core"
source "$(dirname "$(realpath "$0")")/lib.sh"
bench_start "$@"

mapfile -t seconds < <("$build/bench/bench_cipher" 256 "$runs")
((${#seconds[@]} == runs)) || { echo "bench_cipher failed" >&2; exit 1; }
bench_value "archive cipher, median of $runs runs" \
  "$(awk -v s="$(median "${seconds[@]}")" 'BEGIN { print 256 * 1048576 / s / 1e9 }')" GB/s 1.00
