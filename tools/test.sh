#!/usr/bin/env bash
# Runs every test. Starts its own X server, D-Bus session and secret service, so it
# works on a machine without a display (CI runs as root with none).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/test-env.sh

status=0
echo "== host lint (clang-tidy)"
bash tools/lint-host.sh || status=1
echo "== page lint (ESLint, import rules)"
(cd page && npm run --silent lint) || status=1
echo "== host tests (ctest)"
ctest --test-dir build --output-on-failure -j2 || status=1
echo "== page tests (vitest)"
(cd page && npx vitest run) || status=1
echo "== end-to-end tests"
# The program's twin with online updates fed from a loopback port (host/update/CMakeLists.txt).
cmake --build build --target pavu-update-e2e || status=1
(cd page && npx vitest run -c vitest.e2e.config.ts) || status=1
if command -v x86_64-w64-mingw32-g++-posix >/dev/null && { command -v wine64 || [ -x /usr/lib/wine/wine64 ]; } >/dev/null; then
  echo "== Windows platform tests (MinGW-w64 build under Wine)"
  bash tools/test-windows.sh || status=1
fi
exit $status
