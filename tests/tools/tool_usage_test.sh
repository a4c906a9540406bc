#!/usr/bin/env bash
# Every developer tool explains itself: `--help` prints its usage on standard output and exits 0;
# a bad argument prints the usage on standard error and exits 2, before doing any work.
#   tool_usage_test.sh <launcher-invoke> <kxtool> <test-site> <fuzz.sh>
set -uo pipefail
invoke=$1 kxtool=$2 site=$3 fuzz=$4
failures=0

# expect CODE STREAM PATTERN COMMAND...: COMMAND exits with CODE and STREAM (out or err) holds
# the usage line and matches the extended regex PATTERN.
expect() {
  local code=$1 stream=$2 pattern=$3
  shift 3
  local out err got=0
  out=$(mktemp) err=$(mktemp)
  timeout 20 "$@" >"$out" 2>"$err" </dev/null || got=$?
  local text
  text=$(cat "$([[ $stream == out ]] && echo "$out" || echo "$err")")
  if [[ $got != "$code" ]] || ! grep -q '^usage: ' <<<"$text" || ! grep -Eq "$pattern" <<<"$text"; then
    echo "FAIL: $* exited $got (expected $code), std$stream:"
    echo "$text"
    failures=$((failures + 1))
  fi
  rm -f "$out" "$err"
}

expect 0 out 'launch_game +accountName oneTimeKey clientFolder clientVersionKey \[winePrefix\]' \
  "$invoke" --help
expect 0 out 'ZQ_LAUNCHER_AUTH_BASE_URL' "$invoke" --help
expect 0 out 'ZQ_LAUNCHER_UPDATE_URL' "$invoke" -h
expect 2 err 'launcher-invoke COMMAND' "$invoke"
expect 2 err 'launcher-invoke COMMAND' "$invoke" --bogus
expect 2 err 'JSON-ARGS must be one JSON object' "$invoke" login '[1]'
expect 2 err 'launcher-invoke COMMAND' "$invoke" login '{}' extra
expect 0 out 'kxtool record DIR' "$kxtool" --help
expect 2 err 'kxtool build DIR' "$kxtool"
expect 2 err 'kxtool build DIR' "$kxtool" frobnicate /tmp
expect 2 err 'kxtool build DIR' "$kxtool" cat /tmp
expect 2 err 'kxtool build DIR' "$kxtool" build /tmp no-equals-sign
expect 0 out 'DATA_DIR' "$site" --help
expect 2 err 'is not a folder' "$site" /nonexistent/site-data
expect 2 err 'PORT must be a number' "$site" "$(dirname "$fuzz")" 80x
expect 2 err 'test-site DATA_DIR' "$site"
expect 0 out 'SECONDS' "$fuzz" --help
expect 2 err 'SECONDS' "$fuzz" abc
expect 2 err 'SECONDS' "$fuzz" 0
expect 2 err 'SECONDS' "$fuzz" 3 4

if ((failures)); then exit 1; fi
echo "every tool answers --help with 0 and a bad argument with its usage and 2"
