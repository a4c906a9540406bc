#!/usr/bin/env bash
# Apply of an eight-file patch to clients of 10k, 100k and 3M index entries. The cost per entry
# beyond the 10k client (what the 100k and 3M clients add, divided by the entries they add)
# must not grow with the client: linear cost gives a ratio of 1.
set -euo pipefail
bench_about="patch apply cost per index entry, 3M entries against 100k"
source "$(dirname "$(realpath "$0")")/lib.sh"
bench_start "$@"

sizes=(10000 100000 3000000)
for n in "${sizes[@]}"; do
  "$build/bench/bench_apply" make "$work/$n" "$n"
  "$build/bench/bench_apply" run "$work/$n" "$n"  # warms the page cache
done

declare -A wall cpu
for ((run = 0; run < runs; run++)); do
  # The three clients in turn, each run starting with another one.
  for i in 0 1 2; do
    n=${sizes[$(((run + i) % 3))]}
    bench_time t "$build/bench/bench_apply" run "$work/$n" "$n"
    wall[$n]+=" $t_wall" cpu[$n]+=" $t_cpu"
  done
done

# Per entry beyond the 10k client, in microseconds, for each run of the large client.
per_entry() {
  local -a base big
  read -r -a base <<<"$1"
  read -r -a big <<<"$2"
  local i
  for i in "${!big[@]}"; do
    awk -v a="${big[$i]}" -v b="${base[$i]}" -v n="$3" 'BEGIN { printf "%s ", (a - b) / (n - 10000) * 1e6 }'
  done
}
for kind in wall cpu; do
  declare -n times=$kind
  bench_ratio "apply, $kind time per entry, 3M entries against 100k" us "100k entries" 1.20 \
    "$(per_entry "${times[10000]}" "${times[3000000]}" 3000000)" \
    "$(per_entry "${times[10000]}" "${times[100000]}" 100000)"
  unset -n times
done
