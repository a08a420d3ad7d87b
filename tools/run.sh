#!/usr/bin/env bash
# Starts the studio: in a window when there is a display, otherwise in browser mode.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  [ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
  exec build/pavu "$@"
fi
exec build/pavu --serve "$@"
