# Shared by the bench/bench_*.sh scripts (sourced, not run): arguments, paired timing, medians
# and the report lines. Every script sets `bench_about`, sources this file and calls
# bench_start "$@", so all take the same arguments: [--runs N] [BUILD_DIR].

bench_usage() {
  cat <<USAGE
usage: $(basename "$0") [--runs N] [BUILD_DIR]
  $bench_about
  --runs N    paired runs of the launcher and its reference, N >= 5 (default 5); the median counts
  BUILD_DIR   the build folder holding bench/ and test-site (default: build)
USAGE
}

# bench_refuse REASON: says which argument is refused and why, then the usage; exits 2.
bench_refuse() {
  echo "$(basename "$0"): $1" >&2
  bench_usage >&2
  exit 2
}

# Sets `build` and `runs` from the arguments (the usage and exit 0 on --help, exit 2 with the
# reason on a bad argument), and `work`, a scratch folder on the disk of the temporary folder,
# removed at exit.
bench_start() {
  runs=5
  build=build
  while (($# > 0)); do
    case "$1" in
      -h | --help) bench_usage; exit 0 ;;
      --runs)
        [[ $# -ge 2 ]] || bench_refuse "--runs needs a number"
        [[ "$2" =~ ^[0-9]{1,6}$ ]] || bench_refuse "--runs $2: not a whole number of runs"
        # Fewer runs leave the median to one or two outliers of a loaded machine.
        ((10#$2 >= 5)) || bench_refuse "--runs $2: at least 5 runs are needed for a median"
        runs=$((10#$2))
        shift 2 ;;
      -*) bench_refuse "unknown option $1" ;;
      *)
        [[ -z "${build_given:-}" ]] || bench_refuse "a second build folder $1: give one only"
        build_given=1
        build=$1
        shift ;;
    esac
  done
  [[ -d "$build/bench" ]] || { echo "no benchmarks in $build/bench: build first" >&2; exit 2; }
  build=$(realpath "$build")
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

# bench_time VAR COMMAND...: runs COMMAND with its output discarded and sets VAR_wall and VAR_cpu
# (user + system seconds of it and its children, every thread included). Fails when it fails.
bench_time() {
  local var=$1
  shift
  local times
  times=$(mktemp)
  local TIMEFORMAT='%R %U %S'
  if ! { time "$@" >/dev/null 2>"$times.err"; } 2>"$times"; then
    cat "$times.err" >&2
    rm -f "$times" "$times.err"
    return 1
  fi
  local wall user sys
  read -r wall user sys <"$times"
  rm -f "$times" "$times.err"
  printf -v "${var}_wall" '%s' "$wall"
  printf -v "${var}_cpu" '%s' "$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')"
}

# bench_pair RUN OURS THEIRS: times the functions OURS (into a_wall, a_cpu) and THEIRS (b_wall,
# b_cpu), OURS first on even runs and THEIRS first on odd ones, so that a change in the
# machine's load weighs on both alike.
bench_pair() {
  if (($1 % 2 == 0)); then
    bench_time a "$2"
    bench_time b "$3"
  else
    bench_time b "$3"
    bench_time a "$2"
  fi
}

# The median of the numbers given.
median() {
  printf '%s\n' "$@" | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# bench_ratio WHAT UNIT REFERENCE_NAME TARGET "OURS..." "THEIRS...": one line with the medians
# of both and the median of the per-run ratios (each run paired with the reference run beside
# it, so a moment of load weighs on both), lower is better, against a target ratio TARGET; with
# TARGET "none" the line is a comparison only.
bench_ratio() {
  local what=$1 unit=$2 name=$3 target=$4
  local -a ours theirs ratios=()
  read -r -a ours <<<"$5"
  read -r -a theirs <<<"$6"
  local i
  for i in "${!ours[@]}"; do
    ratios+=("$(awk -v a="${ours[$i]}" -v b="${theirs[$i]}" 'BEGIN { print a / b }')")
  done
  awk -v what="$what" -v unit="$unit" -v name="$name" -v t="$target" -v n="${#ours[@]}" \
    -v a="$(median "${ours[@]}")" -v b="$(median "${theirs[@]}")" -v r="$(median "${ratios[@]}")" \
    'BEGIN {
       printf "%s: launcher %.3f %s, %s %.3f %s, ratio %.2f (median of %d paired runs; lower is better",
         what, a, unit, name, b, unit, r, n
       if (t == "none") printf "; for comparison, no target)\n"
       else printf ", target at most %.2f): %s\n", t, (r <= t) ? "met" : "NOT met"
     }'
}

# bench_value WHAT VALUE UNIT TARGET: one line for a figure without a reference, higher is
# better, against a target at least TARGET.
bench_value() {
  awk -v what="$1" -v v="$2" -v unit="$3" -v t="$4" \
    'BEGIN { printf "%s: %.3f %s (higher is better, target at least %.2f %s): %s\n",
             what, v, unit, t, unit, (v >= t) ? "met" : "NOT met" }'
}
