#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the native suite (CTest: unit tests,
# the local site, the keychain, real windows under Xvfb), the page's unit and browser tests, the
# native suite again from an AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/),
# a short run of every fuzz target, and the Windows layer cross-compiled and run under Wine
# (scripts/test-windows.sh). Test stages run inside a private D-Bus session with an
# unlocked throwaway keyring and a virtual display. The ThreadSanitizer run is by hand: see
# cmake/project_options.cmake.
#
# Each stage writes its whole output to build/test-logs/<stage>.log and prints one line: its
# verdict and summary, or, when it fails, its log. The run ends with an overall verdict line.
set -euo pipefail
cd "$(dirname "$0")/.."
logs=build/test-logs
mkdir -p "$logs"
failed=()
started=$SECONDS

# The display, the session bus (which makes folders in the runtime folder) and everything the
# tests start keep their files in a throwaway home, never in the user's own folders.
source scripts/private-home.sh
session() {
  local private code=0
  private=$(mktemp -d)
  (private_home "$private" && xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$@") ||
    code=$?
  rm -rf "$private"
  return "$code"
}
# (set -e does not reach into a command that `if` runs, hence the &&.)
build_asan() {
  cmake -S . -B build-asan -G Ninja -DLAUNCHER_SANITIZE=address &&
    cmake --build build-asan -j "$(nproc)"
}

# stage NAME SUMMARY COMMAND...: runs COMMAND with its output in the stage's log, then prints
# the log's lines that match the extended regex SUMMARY (joined by "; "), or its last line when
# SUMMARY is empty. Answers non-zero when the command failed.
stage() {
  local name=$1 summary=$2 log="$logs/${1// /-}.log" from=$SECONDS
  shift 2
  if "$@" >"$log" 2>&1; then
    local lines
    if [[ -n "$summary" ]]; then
      lines=$(sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E "$summary" | sed 's/^[[:space:]]*//' |
        paste -sd ';' | sed 's/;/; /g')
    else
      lines=$(grep -v '^[[:space:]]*$' "$log" | tail -1)
    fi
    printf 'PASS  %-13s %4ss  %s\n' "$name" $((SECONDS - from)) "$lines"
    return 0
  fi
  cat "$log"
  printf 'FAIL  %-13s %4ss  (whole output above, also in %s)\n' "$name" $((SECONDS - from)) "$log"
  failed+=("$name")
  return 1
}

verdict() {
  local took="$(((SECONDS - started) / 60))m$(((SECONDS - started) % 60))s"
  if ((${#failed[@]})); then
    echo "test.sh: FAILED ($(IFS=,; echo "${failed[*]}" | sed 's/,/, /g')) after $took"
    exit 1
  fi
  echo "test.sh: PASSED, every stage, after $took"
}

echo "test.sh: logs in $logs/"
stage "dependencies" "" scripts/install-deps.sh || verdict
stage "build" "" scripts/build.sh || verdict
stage "native suite" "tests passed" session scripts/test-in-session.sh native || true
stage "page tests" '^ +Tests +[0-9]|^# (pass|fail) ' session scripts/test-in-session.sh page || true
stage "asan build" "" build_asan || verdict
stage "asan suite" "tests passed" session scripts/test-in-session.sh asan || true
stage "fuzz" "^fuzz: " scripts/fuzz.sh 3 || true
stage "windows" "^test-windows: " scripts/test-windows.sh || true
verdict
