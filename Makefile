# make run   — install what is missing, build, start the studio (browser mode without a display)
# make test  — install, build, run every test (ctest, Vitest, end-to-end under Xvfb)
# make bench — benchmarks

BUILD ?= build
.PHONY: deps page build run test bench review clean

deps:
	@bash tools/install-deps.sh

page: deps
	cd page && npm run build

build: page
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD)

run: build
	@bash tools/run.sh

test: build
	@bash tools/test.sh

bench: build
	@bash tools/bench.sh

review: build
	cd page && node test/review/review.mjs

clean:
	rm -rf $(BUILD) page/dist
