#!/usr/bin/env bash
# Sets up, builds and starts the browser: scripts/run.sh [address]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh >/dev/null
exec "${BUILD_DIR:-build}/bin/browser" "$@"
