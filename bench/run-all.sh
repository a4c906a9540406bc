#!/usr/bin/env bash
# Runs every benchmark once, one after another (they time against standard tools, so nothing
# else should load the machine), and prints their ratio lines.
# Usage: bench/run-all.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
here=$(dirname "$(realpath "$0")")

echo "== repack (bench_repack) =="
"$build/bench/bench_repack"
echo "== executable digest (bench_digest.sh) =="
"$here/bench_digest.sh" "$build"
echo "== patch download (bench_download.sh) =="
"$here/bench_download.sh" "$build"
echo "== oversized answers (bench_answer_cap) =="
"$build/bench/bench_answer_cap"
