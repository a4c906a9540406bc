#!/usr/bin/env bash
# Builds every fuzz target (fuzz/fuzz_*.cpp) with clang into build-fuzz/ and runs each for a
# few seconds. Usage: scripts/fuzz.sh [SECONDS]   (default 5 per target)
set -euo pipefail
cd "$(dirname "$0")/.."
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

for target in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$target"
  mkdir -p "$corpus"
  echo "== $target (${seconds}s)"
  "build-fuzz/fuzz/$target" -max_total_time="$seconds" -print_final_stats=0 "$corpus"
done
