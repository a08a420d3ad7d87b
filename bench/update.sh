#!/usr/bin/env bash
# Delta updates: apply throughput on a 50 MB folder with a small change, and delta size
# against the full package. Figures only, never pass or fail.
set -euo pipefail
cd "$(dirname "$0")/.."
"${BUILD:-build}/bench/update-bench"
