#!/usr/bin/env bash
# Parse time of 4 MiB site answers of many shapes (an array of 1.4 million empty objects among
# them) and of large patch lists: the slowest 4 MiB shape must parse in under 500 ms.
set -euo pipefail
bench_about="parse time of 4 MiB answers of every shape against 500 ms"
source "$(dirname "$(realpath "$0")")/lib.sh"
bench_start "$@"

slowest=()
verdict=met
for ((run = 0; run < runs; ++run)); do
  if ! output=$("$build/bench/bench_parse"); then verdict="NOT met"; fi
  slowest+=("$(sed -n 's/^slowest 4 MiB shape: \([0-9.]*\) ms.*/\1/p' <<<"$output")")
done
printf '%s\n' "$output"
awk -v s="$(median "${slowest[@]}")" -v runs="$runs" -v verdict="$verdict" 'BEGIN {
  printf "slowest 4 MiB answer shape, parse time: %.1f ms (median of %d runs; lower is better, target below 500 ms): %s\n",
    s, runs, verdict }'
