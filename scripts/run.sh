#!/usr/bin/env bash
# Set-up, build, then the program's main job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
BUILD_DIR=${VARNEL_BUILD_DIR:-build}
"$BUILD_DIR/cli/varnel-cli" parse samples/sample-journal
