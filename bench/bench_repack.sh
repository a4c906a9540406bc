#!/usr/bin/env bash
# Repack of a client with 1 GiB of live entries over eight packs, against the same bytes copied
# by `cp` (CPU time) and written by `cat` and then synced (wall time, as the repack syncs).
set -euo pipefail
bench_about="repack of 1 GiB against cp (CPU time) and cat then sync (wall time)"
source "$(dirname "$(realpath "$0")")/lib.sh"
bench_start "$@"

client="$work/client"
"$build/bench/bench_repack" make "$client" 1024
# A first repack drops the dead bytes, so from here on the packs hold exactly the live bytes
# that every timed command moves.
"$build/bench/bench_repack" run "$client"
packs=("$client"/data.00[1-8])

repack() { "$build/bench/bench_repack" run "$client"; }
copy() { rm -rf "$work/cp" && mkdir "$work/cp" && cp "${packs[@]}" "$work/cp/"; }
cat_sync() { cat "${packs[@]}" >"$work/cat.out" && sync "$work/cat.out"; }

ours_cpu=() ours_wall=() cp_runs=() cat_runs=()
for ((run = 0; run < runs; run++)); do
  # Each run starts with a different one of the three, so none always meets a busier disk.
  order=(repack copy cat_sync repack copy)
  for step in "${order[@]:$((run % 3)):3}"; do
    bench_time "$step" "$step"
  done
  ours_cpu+=("$repack_cpu") ours_wall+=("$repack_wall")
  cp_runs+=("$copy_cpu") cat_runs+=("$cat_sync_wall")
  rm -rf "$work/cp" "$work/cat.out"
done
bench_ratio "repack of 1 GiB, CPU time" s "cp" 1.50 "${ours_cpu[*]}" "${cp_runs[*]}"
bench_ratio "repack of 1 GiB, wall time" s "cat then sync" 1.10 "${ours_wall[*]}" "${cat_runs[*]}"
