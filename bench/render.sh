#!/usr/bin/env bash
# Card render and encoding times in Debian's Chromium and, when the program is built
# (build/pavu, or PAVU_BIN), in its Qt web view: medians and ratios, never pass or fail.
set -euo pipefail
cd "$(dirname "$0")/.."
node bench/render.mjs
bin="${PAVU_BIN:-build/pavu}"
if [ -x "$bin" ]; then
  echo
  if [ -n "${DISPLAY:-}" ]; then PAVU_BIN="$bin" node bench/render-qt.mjs
  else PAVU_BIN="$bin" xvfb-run -a node bench/render-qt.mjs
  fi
fi
