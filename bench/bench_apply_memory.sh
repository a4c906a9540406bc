#!/usr/bin/env bash
# Peak resident memory of the apply of four staged files of 512 MiB each: the apply streams
# them, so it must stay within the largest file plus a fixed working set. Needs about 4 GiB free
# in the temporary folder.
set -euo pipefail
bench_about="peak memory of the apply of 4 x 512 MiB against the largest file plus 64 MiB"
source "$(dirname "$(realpath "$0")")/lib.sh"
bench_start "$@"

mib=512
peaks=()
for ((run = 0; run < runs; ++run)); do
  read -r peak _ < <("$build/bench/bench_apply_memory" "$mib" "$work/apply")
  peaks+=("$peak")
done
awk -v p="$(median "${peaks[@]}")" -v t="$((mib + 64))" -v runs="$runs" 'BEGIN {
  printf "apply of 4 x 512 MiB, peak resident memory: %.1f MiB (median of %d runs; lower is better, target at most %d MiB): %s\n",
    p, runs, t, (p <= t) ? "met" : "NOT met" }'
