#!/usr/bin/env bash
# The executable digest (sha256_file_hex) of one 512 MiB file, page cache warm, against
# `openssl dgst -sha256` of the same file.
set -euo pipefail
bench_about="executable digest of 512 MiB against openssl dgst -sha256"
source "$(dirname "$(realpath "$0")")/lib.sh"
bench_start "$@"

file="$work/RErudu.exe"
head -c 512M /dev/urandom >"$file"
cat "$file" >/dev/null

ours_digest=$("$build/bench/bench_digest" "$file" | cut -d' ' -f2)
theirs_digest=$(openssl dgst -sha256 -r "$file" | cut -d' ' -f1)
[[ "$ours_digest" == "$theirs_digest" ]] || { echo "digests differ" >&2; exit 1; }

launcher_digest() { "$build/bench/bench_digest" "$file"; }
openssl_digest() { openssl dgst -sha256 "$file"; }
ours=() theirs=()
for ((run = 0; run < runs; run++)); do
  bench_pair "$run" launcher_digest openssl_digest
  ours+=("$a_wall") theirs+=("$b_wall")
done
bench_ratio "executable digest, wall" s "openssl dgst -sha256" 1.00 "${ours[*]}" "${theirs[*]}"
