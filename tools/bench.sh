#!/usr/bin/env bash
# Benchmarks print figures and ratios; they never pass or fail on time.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/test-env.sh
for b in bench/*.sh; do
  [ -e "$b" ] || continue
  echo "== $b"; bash "$b"
done
