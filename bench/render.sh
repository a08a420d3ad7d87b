#!/usr/bin/env bash
# Card render and encoding times in Debian's Chromium: medians and ratios, never pass or fail.
set -euo pipefail
cd "$(dirname "$0")/.."
node bench/render.mjs
