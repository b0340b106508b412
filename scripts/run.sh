#!/usr/bin/env bash
# Sets up, builds and starts the browser: scripts/run.sh [address]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh >/dev/null
BUILD_DIR=${BUILD_DIR:-build}
if [ -x "$BUILD_DIR/bin/browser" ]; then
  exec "$BUILD_DIR/bin/browser" "$@"
elif [ -x "$BUILD_DIR/tools/duilib_demo" ]; then
  exec "$BUILD_DIR/tools/duilib_demo" "$@"
else
  exec "$BUILD_DIR/tools/win32_demo" "$@"
fi
