#!/usr/bin/env bash
# Every developer tool explains itself: `--help` prints its usage on standard output and exits 0;
# a bad argument prints which argument is refused and why, then the usage, on standard error and
# exits 2, before doing any work.
# A tool that cannot do its work says why on standard error and exits 1, never aborts.
#   tool_usage_test.sh <launcher-invoke> <kxtool> <test-site> <fuzz.sh> <make-demo-site> <run-all.sh>
set -uo pipefail
invoke=$1 kxtool=$2 site=$3 fuzz=$4 make_site=$5 bench=$6
failures=0
scratch=$(mktemp -d)
trap 'kill ${first_site:-} 2>/dev/null; rm -rf "$scratch"' EXIT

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
expect 2 err '^a COMMAND is needed' "$invoke"
expect 2 err '^unknown option --bogus' "$invoke" --bogus
expect 2 err 'JSON-ARGS must be one JSON object' "$invoke" login '[1]'
expect 2 err '^one COMMAND and one JSON-ARGS at most' "$invoke" login '{}' extra
expect 0 out 'kxtool record DIR' "$kxtool" --help
expect 2 err '^kxtool: a command \(build, list, cat or record\) is needed' "$kxtool"
expect 2 err '^kxtool: unknown command frobnicate' "$kxtool" frobnicate /tmp
expect 2 err '^kxtool: cat takes 2 arguments, got 1' "$kxtool" cat /tmp
expect 2 err '^kxtool: no-equals-sign: build takes NAME=FILE pairs' "$kxtool" build /tmp no-equals-sign
expect 0 out 'DATA_DIR' "$site" --help
expect 2 err 'is not a folder' "$site" /nonexistent/site-data
expect 2 err 'PORT must be a number' "$site" "$(dirname "$fuzz")" 80x
expect 2 err 'test-site DATA_DIR' "$site"
expect 0 out 'SECONDS' "$fuzz" --help
expect 2 err '^fuzz.sh: abc: SECONDS is a whole number from 1' "$fuzz" abc
expect 2 err '^fuzz.sh: 0: SECONDS is a whole number from 1' "$fuzz" 0
expect 2 err '^fuzz.sh: one argument at most, got 2' "$fuzz" 3 4
expect 0 out 'N >= 5' "$bench" --help
expect 2 err '^run-all.sh: --runs 3: at least 5 runs are needed for a median' "$bench" --runs 3
expect 2 err '^run-all.sh: --runs x: not a whole number of runs' "$bench" --runs x
expect 2 err '^run-all.sh: unknown option --bogus' "$bench" --bogus

expect 0 out 'make-demo-site DATA_DIR CLIENT_DIR ORIGIN' "$make_site" --help
expect 2 err 'make-demo-site DATA_DIR' "$make_site" "$scratch/site" "$scratch/client"
for origin in not-a-url ftp://127.0.0.1 http:// http://127.0.0.1:8765/path \
  'http://127.0.0.1:8765?q' http://user@127.0.0.1; do
  expect 2 err "ORIGIN .* is not an http or https origin" \
    "$make_site" "$scratch/site" "$scratch/client" "$origin"
done
[[ ! -e "$scratch/client" ]] || { echo "FAIL: a refused origin still wrote a client"; failures=$((failures + 1)); }

# expect_failure CODE PATTERN COMMAND...: COMMAND exits with CODE, without its usage, and its
# standard error matches the extended regex PATTERN.
expect_failure() {
  local code=$1 pattern=$2
  shift 2
  local got=0
  timeout 60 "$@" >/dev/null 2>"$scratch/err" </dev/null || got=$?
  if [[ $got != "$code" ]] || grep -q '^usage: ' "$scratch/err" || ! grep -Eq "$pattern" "$scratch/err"; then
    echo "FAIL: $* exited $got (expected $code), stderr:"
    cat "$scratch/err"
    failures=$((failures + 1))
  fi
}

# A client folder that holds a client already is left as it is.
"$make_site" "$scratch/site" "$scratch/client" http://127.0.0.1:8765 >/dev/null
before=$(cd "$scratch/client" && sha256sum ./*)
expect_failure 1 "$scratch/client already holds a game client" \
  "$make_site" "$scratch/site-2" "$scratch/client" https://127.0.0.1
[[ "$(cd "$scratch/client" && sha256sum ./*)" == "$before" && ! -e "$scratch/site-2" ]] ||
  { echo "FAIL: the refused make-demo-site changed the client or wrote a site"; failures=$((failures + 1)); }

# A folder that cannot be written is refused before anything is written anywhere, so that the
# corrected run is not refused for the client the failed one wrote.
printf 'not a folder' >"$scratch/a-file"
mkdir -p "$scratch/site-blocked"
printf 'not a folder' >"$scratch/site-blocked/patches"
for folders in "$scratch/a-file/site $scratch/client-3 $scratch/a-file" \
  "$scratch/site-3 $scratch/a-file/client $scratch/a-file" \
  "$scratch/site-blocked $scratch/client-3 $scratch/site-blocked/patches"; do
  read -r site_dir client_dir blocker <<<"$folders"
  expect_failure 1 "^make-demo-site: cannot write into .*: $blocker is not a folder$" \
    "$make_site" "$site_dir" "$client_dir" http://127.0.0.1:8765
  [[ ! -e "$scratch/client-3" && ! -e "$scratch/site-3" ]] ||
    { echo "FAIL: the refused make-demo-site wrote into the other folder"; failures=$((failures + 1)); }
done
"$make_site" "$scratch/site-3" "$scratch/client-3" http://127.0.0.1:8765 >/dev/null ||
  { echo "FAIL: make-demo-site after refused runs"; failures=$((failures + 1)); }

# A port that another site listens on is refused, not shared.
exec {first_out}< <(exec "$site" "$scratch/site")
first_site=$!
address=
if read -r -t 60 address <&"$first_out" && [[ $address =~ ^http://127\.0\.0\.1:([0-9]+)$ ]]; then
  expect_failure 1 "could not bind 127\.0\.0\.1:${BASH_REMATCH[1]}" \
    "$site" "$scratch/site" "${BASH_REMATCH[1]}"
else
  echo "FAIL: the first test site gave no address: $address"
  failures=$((failures + 1))
fi

# A command whose answer holds bytes that are not UTF-8 (here the older cookie file's) answers
# one JSON line and an exit code; the runner's own faults do too.
private="$scratch/home"
mkdir -p "$private/config/com.greyhollows.launcher"
printf '{"cookies":{"sid":"\xff"},"login_name":null}' \
  >"$private/config/com.greyhollows.launcher/auth-cookies.json"
code=0
HOME="$private" XDG_CONFIG_HOME="$private/config" XDG_DATA_HOME="$private/data" \
  XDG_CACHE_HOME="$private/cache" XDG_STATE_HOME="$private/state" \
  ZQ_LAUNCHER_AUTH_BASE_URL="$address" timeout 60 "$invoke" auth_session \
  >"$scratch/out" 2>"$scratch/err" </dev/null || code=$?
answer=$(tail -1 "$scratch/out")
if [[ $code != 0 && $code != 1 ]] || [[ ! $answer =~ ^\{\"(ok|error)\": ]] ||
  ! grep -q 'Failed to read migrated launcher cookie file .*: text is not valid UTF-8' <<<"$answer" ||
  ! iconv -f UTF-8 -t UTF-8 "$scratch/out" >/dev/null 2>&1; then
  echo "FAIL: auth_session over a cookie file with the byte 0xFF exited $code, printed:"
  cat "$scratch/out" "$scratch/err"
  failures=$((failures + 1))
fi

if ((failures)); then exit 1; fi
echo "every tool answers --help with 0 and a bad argument with its usage and 2, and a failure" \
  "with its reason and 1"
