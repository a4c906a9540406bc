#!/usr/bin/env bash
# Runs the test suites; expects a D-Bus session and an X display (see test.sh).
#   test-in-session.sh          the native suite (build/) and the page's tests
#   test-in-session.sh native   the native suite (build/)
#   test-in-session.sh page     the page's tests (ui/)
#   test-in-session.sh asan     the native suite of the ASan + UBSan build (build-asan/)
# After native or asan, further arguments go to ctest (such as -R REGEX); after page, they name
# browser test files (under ui/) to run alone, from the page as already built into ui/dist/.
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-all}"
case "$mode" in
  all | native | page | asan) ;;
  *)
    echo "test-in-session.sh: unknown stage $mode" >&2
    echo "usage: scripts/test-in-session.sh [native|page|asan] [ARGS...]" >&2
    exit 2 ;;
esac
shift $(($# > 0))
# The tests, their keyring daemon and their web views keep every file in a throwaway home.
private="$(mktemp -d)"
trap 'rm -rf "$private"' EXIT
source scripts/private-home.sh
private_home "$private"
printf %s "ci-pass" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
gdbus wait --session --timeout 10 org.freedesktop.secrets

if [[ "$mode" == asan ]]; then
  # Leak reports of the web view's own libraries are filtered by lsan.supp (third-party only).
  supp="$PWD/scripts/sanitizers"
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1" \
  LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir build-asan --output-on-failure -j "$(nproc)" "$@"
  exit
fi

if [[ "$mode" != page ]]; then
  ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
fi
if [[ "$mode" == page && $# -gt 0 ]]; then
  (cd ui && node --test --test-concurrency=1 "$@")
elif [[ "$mode" != native && -f ui/package.json ]]; then
  (cd ui && npm test)
fi
