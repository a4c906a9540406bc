#!/usr/bin/env bash
# Installs the page's npm modules (npm ci) only when ui/package-lock.json changed since the last
# install, which the file below remembers; npm ci deletes node_modules first, so running it on
# every build broke any build or test that was using the modules at that moment ("vite: not
# found"). Runs that start together wait for each other's install. npm keeps its download cache
# and its logs in ui/.npm-cache, never in the user's home folder (~/.npm).
set -euo pipefail
cd "$(dirname "$0")/../ui"
[[ -f package-lock.json ]] || exit 0
stamp=node_modules/.installed-lock-sha256
exec 9>.npm-install.lock
flock 9
wanted=$(sha256sum package-lock.json | cut -d' ' -f1)
if [[ -f "$stamp" && "$(cat "$stamp")" == "$wanted" ]]; then
  exit 0
fi
npm_config_cache="$PWD/.npm-cache" npm ci --no-audit --no-fund
echo "$wanted" >"$stamp"
