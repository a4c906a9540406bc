#!/usr/bin/env bash
# Runs the test suites; expects a D-Bus session and an X display (see test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
export HOME="$(mktemp -d)"
trap 'rm -rf "$HOME"' EXIT
printf %s "ci-pass" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
gdbus wait --session --timeout 10 org.freedesktop.secrets

ctest --test-dir build --output-on-failure -j "$(nproc)"
if [[ -f ui/package.json ]]; then
  (cd ui && npm test)
fi
