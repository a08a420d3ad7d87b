# make run   — install what is missing, build, start the studio (browser mode without a display)
# make test  — install, build, run every test (ctest, Vitest, end-to-end under Xvfb)
# make test-windows — cross-build the Windows platform layer (MinGW-w64), run its tests under Wine
# make bench — benchmarks
# make fuzz  — libFuzzer harnesses with sanitizers, FUZZ_SECONDS (60) each
# make test-sanitize — host tests with AddressSanitizer and UndefinedBehaviorSanitizer

BUILD ?= build
.PHONY: deps deps-windows page build run test test-windows bench review clean fuzz test-sanitize

deps:
	@bash tools/install-deps.sh

deps-windows:
	@bash tools/install-deps.sh --windows

page: deps
	cd page && npm run build

build: page
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD)

run: build
	@bash tools/run.sh

test: build deps-windows
	@bash tools/test.sh

test-windows: deps-windows
	@bash tools/test-windows.sh

bench: build
	@bash tools/bench.sh

fuzz:
	@bash tools/install-deps.sh --sanitize
	@bash tools/fuzz.sh

test-sanitize:
	@bash tools/install-deps.sh --sanitize
	@bash tools/test-sanitize.sh

review: build
	cd page && node test/review/review.mjs

clean:
	rm -rf $(BUILD) $(BUILD)-windows build-fuzz build-asan page/dist
