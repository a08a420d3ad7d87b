#!/usr/bin/env bash
# AI writing: the time from a 20-card model answer arriving in the page to the 20 cards
# shown, in Debian's Chromium. Prints figures; never passes or fails on time.
set -euo pipefail
cd "$(dirname "$0")/.."
node bench/ai-cards.mjs "$@"
