#!/usr/bin/env bash
# Runs a chosen part of the suite again and again while busy loops load every core several times
# over, as a shared CI machine does, and counts the passes (see usage).
set -euo pipefail
cd "$(dirname "$0")/.."
usage() {
  cat <<'USAGE'
usage: scripts/stress.sh [-n RUNS] [-l LOAD] [-m MINUTES] native REGEX
       scripts/stress.sh [-n RUNS] [-l LOAD] [-m MINUTES] page FILE...
       scripts/stress.sh [-n RUNS] [-l LOAD] [-m MINUTES] windows REGEX
Runs the native tests from build/ whose names match REGEX (ctest -R, in a private D-Bus session
on a virtual display), the page's browser test FILEs (paths under ui/, such as
tests/browser/account.test.mjs; the page is built once first), or the Windows layer's tests
matching REGEX under Wine (scripts/test-windows.sh), RUNS times (default 20) one after another,
while LOAD busy loops per core (default 4) compete with them. The runs start once the load has
built up (the one-minute load average reaches the number of loops, or after two minutes). The
loops end with the script, and at the latest after MINUTES (default 60); runs not started by
then are not counted. Prints one line per run (verdict, seconds, the load average then) and a
summary line; the whole output of each run goes to build/stress-logs/<time>-<stage>/<run>.log.
Exit codes: 0 every run passed, 1 a run failed, 2 usage.
USAGE
}
# refuse REASON: says which argument is refused and why, then the usage; exits 2.
refuse() {
  echo "stress.sh: $1" >&2
  usage >&2
  exit 2
}
runs=20 load=4 minutes=60
while getopts ":n:l:m:h" option; do
  case "$option" in
    n) runs=$OPTARG ;;
    l) load=$OPTARG ;;
    m) minutes=$OPTARG ;;
    h) usage; exit 0 ;;
    :) refuse "-$OPTARG needs a number" ;;
    *) refuse "unknown option -$OPTARG" ;;
  esac
done
shift $((OPTIND - 1))
for option in "-n $runs" "-l $load" "-m $minutes"; do
  [[ "${option#* }" =~ ^[1-9][0-9]*$ ]] || refuse "$option: not a whole number from 1"
done
(($# >= 2)) || refuse "a stage (native, page or windows) and what to run are needed"
stage=$1
shift

session() { xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$@"; }
case "$stage" in
  native) run() { session scripts/test-in-session.sh native -R "$1"; } ;;
  page)
    (cd ui && npm_config_cache="$PWD/.npm-cache" npx vite build >/dev/null 2>&1) || { echo "stress: the page does not build" >&2; exit 1; }
    run() { session scripts/test-in-session.sh page "$@"; }
    ;;
  windows) run() { scripts/test-windows.sh -R "$1"; } ;;
  *) refuse "unknown stage $stage" ;;
esac

logs=build/stress-logs/$(date +%Y%m%d-%H%M%S)-$stage
mkdir -p "$logs"
loops=()
stop_load() {
  ((${#loops[@]})) && kill "${loops[@]}" 2>/dev/null
  loops=()
}
trap stop_load EXIT
ends=$((SECONDS + minutes * 60))
for ((i = 0; i < load * $(nproc); i++)); do
  timeout "${minutes}m" bash -c 'while :; do :; done' &
  loops+=($!)
done
echo "stress: $stage $* under ${#loops[@]} busy loops on $(nproc) cores, $runs runs"
load_average() { cut -d' ' -f1 /proc/loadavg; }
for ((waited = 0; waited < 120; waited++)); do
  (($(load_average | cut -d. -f1) >= ${#loops[@]})) && break
  sleep 1
done

passed=0 done_runs=0
for ((n = 1; n <= runs && SECONDS < ends; n++)); do
  from=$SECONDS
  if run "$@" >"$logs/$n.log" 2>&1; then
    verdict=PASS
    passed=$((passed + 1))
  else
    verdict=FAIL
  fi
  done_runs=$n
  printf '%s  run %2d  %4ss  load %s\n' "$verdict" "$n" $((SECONDS - from)) "$(load_average)"
done
stop_load
echo "stress: $passed of $done_runs runs passed ($stage $*; logs in $logs/)"
((passed == done_runs))
