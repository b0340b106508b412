#!/usr/bin/env bash
# Sets up, builds what the program needs (the executable, its web-process
# module, skins and pages; no tests) and starts it: scripts/run.sh [address]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
BUILD_TARGETS="browser browser_webext skin skin_variants pages" scripts/build.sh >/dev/null
exec "${BUILD_DIR:-build}/bin/browser" "$@"
