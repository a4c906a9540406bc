#!/usr/bin/env bash
# The updater's install of a package of 100,000 small files, the whole run from its start to its
# exit (check, extraction, copy into the install folder, clean-up), against `unzip` of the same
# package, on the disk of the temporary folder.
set -euo pipefail
bench_about="updater install of 100000 small entries against unzip of the same package"
source "$(dirname "$(realpath "$0")")/lib.sh"
bench_start "$@"

entries=100000
target_seconds=60
"$build/bench/make_update_package" "$work/package.zip" "$entries"
[[ -x "$build/updater" ]] || { echo "no updater in $build: build it first" >&2; exit 2; }

# One fresh install folder per run: the updater, a launcher that ends at once, the package.
prepare() {
  rm -rf "$work/run"
  mkdir -p "$work/run/install" "$work/run/tmp"
  cp "$build/updater" "$work/run/install/updater"
  cp "$(type -P true)" "$work/run/install/launcher"
  cp "$work/package.zip" "$work/run/package.zip"
  sync
}
install() {
  TMPDIR="$work/run/tmp" "$work/run/install/updater" --package "$work/run/package.zip" \
    --install-dir "$work/run/install" --restart "$work/run/install/launcher"
}
unpack() { unzip -q -o "$work/run/package.zip" -d "$work/run/unzipped"; }

ours=() theirs=()
for ((run = 0; run < runs; run++)); do
  prepare
  bench_time a install
  installed=$(find "$work/run/install/data" -type f | wc -l)
  [[ "$installed" == "$entries" ]] || { echo "installed $installed of $entries files" >&2; exit 1; }
  [[ -z "$(ls -A "$work/run/tmp")" ]] || { echo "extraction folder left behind" >&2; exit 1; }
  prepare
  bench_time b unpack
  ours+=("$a_wall") theirs+=("$b_wall")
done
bench_ratio "updater install of $entries entries, wall" s unzip none "${ours[*]}" "${theirs[*]}"
awk -v s="$(median "${ours[@]}")" -v t="$target_seconds" -v n="$entries" -v runs="$runs" 'BEGIN {
  printf "updater install of %d entries: %.2f s (median of %d runs; lower is better, target at most %d s): %s\n",
    n, s, runs, t, (s <= t) ? "met" : "NOT met" }'
