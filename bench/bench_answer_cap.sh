#!/usr/bin/env bash
# Oversized site answers: a 1 GiB patch list and update manifest must end with the cap's text
# while the launcher's resident memory stays below 200 MiB.
set -euo pipefail
bench_about="memory of 1 GiB site answers against the 200 MiB limit"
source "$(dirname "$(realpath "$0")")/lib.sh"
bench_start "$@"

if output=$("$build/bench/bench_answer_cap"); then verdict=met; else verdict="NOT met"; fi
printf '%s\n' "$output"
peak=$(sed -n 's/^peak resident memory: \([0-9.]*\) MiB.*/\1/p' <<<"$output")
echo "1 GiB answers refused by the cap, peak resident memory ${peak:-unknown} MiB (lower is better, target below 200 MiB): $verdict"
