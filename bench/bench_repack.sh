#!/usr/bin/env bash
# Repack of a client with 1 GiB of live entries over eight packs, against the same bytes copied
# by `cp` (CPU time) and written by `cat` and then synced (wall time, as the repack syncs). For
# comparison, the whole of the repack's file work done by tools: copy the packs, sync the
# copies, delete the originals (CPU time; writing back and dropping cached pages are part of it).
set -euo pipefail
bench_about="repack of 1 GiB against cp (CPU time) and cat then sync (wall time); cp, sync, rm for comparison"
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
# Its originals are copies written just before, as the repack's packs were by the repack before.
tools_job() { cp "$work"/old/* "$work/new/" && sync "$work"/new/* && rm "$work"/old/*; }
prepare_tools_job() { rm -rf "$work/old" "$work/new" && mkdir "$work/old" "$work/new" && cp "${packs[@]}" "$work/old/" && sync "$work"/old/*; }

ours_cpu=() ours_wall=() cp_runs=() cat_runs=() tools_runs=()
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
# Apart from the runs above, whose disk it would load with two more writes of every byte.
paired_cpu=()
for ((run = 0; run < runs; run++)); do
  prepare_tools_job
  bench_time tools_job tools_job
  bench_time repack repack
  paired_cpu+=("$repack_cpu") tools_runs+=("$tools_job_cpu")
  rm -rf "$work/old" "$work/new"
done
bench_ratio "repack of 1 GiB, CPU time" s "cp" 1.50 "${ours_cpu[*]}" "${cp_runs[*]}"
bench_ratio "repack of 1 GiB, wall time" s "cat then sync" 1.10 "${ours_wall[*]}" "${cat_runs[*]}"
bench_ratio "repack of 1 GiB, CPU time" s "cp, sync, rm" none "${paired_cpu[*]}" "${tools_runs[*]}"
