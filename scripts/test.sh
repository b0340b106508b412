#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite. Window tests run each in an
# Xvfb server of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(( $(nproc) > 8 ? 8 : $(nproc) ))" --timeout 300
