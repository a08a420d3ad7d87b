#!/usr/bin/env bash
# Runs every test. Starts its own X server, D-Bus session and secret service, so it
# works on a machine without a display (CI runs as root with none).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/test-env.sh

status=0
echo "== host tests (ctest)"
ctest --test-dir build --output-on-failure -j2 || status=1
echo "== page tests (vitest)"
(cd page && npx vitest run) || status=1
echo "== end-to-end tests"
# The program's twin with online updates fed from a loopback port (host/update/CMakeLists.txt).
cmake --build build --target pavu-update-e2e || status=1
(cd page && npx vitest run -c vitest.e2e.config.ts) || status=1
exit $status
