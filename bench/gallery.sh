#!/usr/bin/env bash
# Inspiration gallery: time until all eight tiles of a batch are drawn, and the preview
# latency while tiles draw, in Debian's Chromium and in the Qt web view. Prints figures.
set -euo pipefail
cd "$(dirname "$0")/.."
node bench/gallery.mjs "$@"
