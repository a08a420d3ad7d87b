#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and AddressSanitizer/UndefinedBehaviorSanitizer
# (build-fuzz) and runs each for FUZZ_SECONDS (default 60) from its seed corpus in
# host/fuzz/corpus/<name>. A crash leaves its input in build-fuzz/crashes/<name>/ and fails.
# FUZZERS="tar delta" runs only those.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${FUZZ_BUILD:-build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-60}
FLAGS="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer -gline-tables-only"

mkdir -p "$BUILD"
cmake -S . -B "$BUILD" -G Ninja -DPAVU_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_CXX_FLAGS="$FLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >"$BUILD/configure.log" 2>&1 ||
  { cat "$BUILD/configure.log"; exit 1; }
cmake --build "$BUILD" --target pavu_fuzzers

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=()
for name in ${FUZZERS:-settings browser_request request_head manifest tar delta inflater model_reply agent_output accelerator}; do
  work="$BUILD/corpus/$name" crashes="$BUILD/crashes/$name"
  mkdir -p "$work" "$crashes"
  log="$BUILD/fuzz-$name.log"
  echo "== $name (${SECONDS_EACH}s)"
  # New inputs go to the build folder's corpus; the seeds in the repository stay as they are.
  if "$BUILD/fuzz/${name}_fuzz" "$work" "host/fuzz/corpus/$name" -max_total_time="$SECONDS_EACH" \
       -max_len=65536 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$crashes/" >"$log" 2>&1; then
    status=ok
  else
    status=FAILED
    failed+=("$name")
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
  echo "   $status: ${runs:-?} executions, ${rate:-?}/s, ${cov:-cov: ?}"
  if [ "$status" = FAILED ]; then
    grep -E 'ERROR|expectation failed|SUMMARY|runtime error' "$log" | head -5 | sed 's/^/   /' || true
    ls "$crashes" | sed "s|^|   input: $crashes/|" | head -5
  fi
done
if ((${#failed[@]})); then
  echo "fuzz: failed: ${failed[*]} (logs in $BUILD/fuzz-<name>.log)"
  exit 1
fi
echo "fuzz: all passed"
