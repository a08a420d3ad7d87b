#!/usr/bin/env bash
# Studio page in Debian's Chromium: preview latency after typing, and the export of a
# 12-card deck at scale 2 as PNG files, beside `pavu render` of the same deck. Prints
# figures; never passes or fails on time.
set -euo pipefail
cd "$(dirname "$0")/.."
node bench/studio.mjs "$@"
