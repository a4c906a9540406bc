#!/usr/bin/env bash
# Installs what is missing, builds, and runs the launcher against the local demo site.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
build/launcher-invoke launcher_platform
