#!/usr/bin/env bash
# Builds every fuzz target (fuzz/fuzz_*.cpp) with clang into build-fuzz/ and runs each for a
# few seconds (see usage).
set -euo pipefail
cd "$(dirname "$0")/.."
usage() {
  cat <<'USAGE'
usage: scripts/fuzz.sh [SECONDS]
       scripts/fuzz.sh --help
Builds every fuzz target (fuzz/fuzz_*.cpp) with clang into build-fuzz/ and runs each for
SECONDS seconds (a whole number from 1, default 5), growing its corpus in
build-fuzz/corpus/<target>/. libFuzzer's progress goes to build-fuzz/logs/<target>.log; one
line per target says how it ended. Exit codes: 0 no target found a fault, 1 a target failed
(its log is printed), 2 usage.
USAGE
}
# refuse REASON: says which argument is refused and why, then the usage; exits 2.
refuse() {
  echo "fuzz.sh: $1" >&2
  usage >&2
  exit 2
}
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
esac
(($# <= 1)) || refuse "one argument at most, got $#"
[[ "${1:-5}" =~ ^[1-9][0-9]*$ ]] || refuse "$1: SECONDS is a whole number from 1"
seconds="${1:-5}"

targets=()
for source in fuzz/fuzz_*.cpp; do
  [[ -e "$source" ]] || continue
  targets+=("$(basename "$source" .cpp)")
done
((${#targets[@]})) || { echo "no fuzz targets in fuzz/" >&2; exit 1; }

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DLAUNCHER_FUZZ=ON \
  -DLAUNCHER_BUILD_WINDOW=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}"

mkdir -p build-fuzz/logs
failed=0
for target in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$target"
  log="build-fuzz/logs/$target.log"
  mkdir -p "$corpus"
  if "build-fuzz/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 "$corpus" \
    >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz $target: passed, ${runs:-?} runs in ${seconds}s (log $log)"
  else
    echo "fuzz $target: FAILED (log $log):"
    cat "$log"
    failed=$((failed + 1))
  fi
done
echo "fuzz: ${#targets[@]} targets, $failed failed, ${seconds}s each (logs in build-fuzz/logs/)"
exit $((failed > 0))
