#!/usr/bin/env bash
# Runs every bench/bench_*.sh one after another with the same arguments and ends with their
# verdicts. Each compares the launcher with the strongest standard tool doing the same work, in
# paired runs, so load that other work puts on the machine weighs on both sides of a ratio.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
bench_about="every benchmark in $(basename "$here")/: $(cd "$here" && echo bench_*.sh)"
source "$here/lib.sh"
bench_start "$@"

lines="$work/lines"
failed=()
for script in "$here"/bench_*.sh; do
  echo "== $(basename "$script") =="
  if ! "$script" --runs "$runs" "$build" | tee -a "$lines"; then
    failed+=("$(basename "$script")")
  fi
done

echo "== verdict =="
met=$(grep -c ': met$' "$lines" || true)
missed=$(grep -c ': NOT met$' "$lines" || true)
echo "targets met: $met, not met: $missed"
grep ': NOT met$' "$lines" || true
if ((${#failed[@]} > 0)); then
  echo "benchmarks that did not finish: ${failed[*]}"
  exit 1
fi
