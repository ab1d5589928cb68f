#!/usr/bin/env bash
# Set-up, build, then every suite through CTest: one summary closes the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
BUILD_DIR=${VARNEL_BUILD_DIR:-build}
ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 1500 "$@"
