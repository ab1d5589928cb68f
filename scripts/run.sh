#!/usr/bin/env bash
# Set-up, build, then the program: the summary of the bundled sample journal, then the main
# window — or, without a display, the serve mode with its address.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
BUILD_DIR=${VARNEL_BUILD_DIR:-build}
"$BUILD_DIR/cli/varnel-cli" parse samples/sample-journal
echo
if [[ -n ${DISPLAY:-}${WAYLAND_DISPLAY:-} && -x $BUILD_DIR/host/gtk/varnel ]]; then
  exec "$BUILD_DIR/host/gtk/varnel"
fi
echo "Нет графического дисплея: запускаю режим сервера (Ctrl+C — остановить)."
exec "$BUILD_DIR/cli/varnel-cli" serve
