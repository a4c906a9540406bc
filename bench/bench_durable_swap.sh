#!/usr/bin/env bash
# What the synced swap of the index and the patch record costs against the same steps with no
# sync, on the disk of the temporary folder (a tmpfs there would make a sync free).
set -euo pipefail
bench_about="synced swap of data.000 and data.00C against the same swap without sync"
source "$(dirname "$(realpath "$0")")/lib.sh"
bench_start "$@"

durable=()
plain=()
for ((run = 0; run < runs; ++run)); do
  read -r records bytes synced unsynced < <("$build/bench/bench_durable_swap" "$work/swap" 20000)
  durable+=("$synced")
  plain+=("$unsynced")
done
awk -v n="$records" -v b="$bytes" -v d="$(median "${durable[@]}")" -v p="$(median "${plain[@]}")" \
  -v runs="$runs" 'BEGIN {
    printf "durable swap of an index of %d records (%d bytes): %.2f ms, without sync %.2f ms, cost %.2f ms per patch (median of %d runs; lower is better, no target)\n",
      n, b, d, p, d - p, runs }'
