#!/usr/bin/env bash
# Cold start to page ready and resident memory of all the program's processes.
set -euo pipefail
cd "$(dirname "$0")/.."
node bench/startup.mjs "$@"
