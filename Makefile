# The two commands of the README: `make demo` and `make test`.
# Both install what is missing (scripts/install-deps.sh) and build what is stale.
BUILD ?= build
JOBS ?= $(shell nproc)
PYTHON ?= /usr/bin/python3
MINIZIP_DIR := $(abspath $(BUILD))/deps/minizip
CMAKE_GEN := -G "Unix Makefiles"

.PHONY: all deps build build-native build-fuzz build-win32 build-win64 test fuzz demo bench clean

all: build

deps:
	@bash scripts/install-deps.sh

$(MINIZIP_DIR)/unzip.c: scripts/fetch-minizip.sh | deps
	@bash scripts/fetch-minizip.sh $(MINIZIP_DIR)

build: build-native build-fuzz build-win32 build-win64

build-native: deps
	@cmake -S . -B $(BUILD)/native $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD)/native -j $(JOBS) -- --no-print-directory -s

# The core under libFuzzer: a clang build of its own (fuzz/README.md).
build-fuzz: deps
	@cmake -S fuzz -B $(BUILD)/fuzz $(CMAKE_GEN) -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(BUILD)/fuzz -j $(JOBS) -- --no-print-directory -s

build-win32: deps $(MINIZIP_DIR)/unzip.c
	@cmake -S . -B $(BUILD)/win32 $(CMAKE_GEN) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-win32.cmake \
	  -DCMAKE_BUILD_TYPE=MinSizeRel -DMINIZIP_DIR=$(MINIZIP_DIR) -DPELLWICK_FIXTURES=ON >/dev/null
	@cmake --build $(BUILD)/win32 -j $(JOBS) -- --no-print-directory -s

build-win64: deps $(MINIZIP_DIR)/unzip.c
	@cmake -S . -B $(BUILD)/win64 $(CMAKE_GEN) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-win64.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMINIZIP_DIR=$(MINIZIP_DIR) -DPELLWICK_TESTS=ON >/dev/null
	@cmake --build $(BUILD)/win64 -j $(JOBS) -- --no-print-directory -s

test: build
	@$(PYTHON) tests/run_all.py --build $(BUILD)

# Longer fuzzing by hand: FUZZ_SECONDS per program.
FUZZ_SECONDS ?= 300
fuzz: build-fuzz
	@$(PYTHON) fuzz/run_fuzzers.py --build $(BUILD) --seconds $(FUZZ_SECONDS)

demo: build
	@$(PYTHON) demo/run_demo.py --build $(BUILD)

bench: build
	@$(PYTHON) bench/run_bench.py --build $(BUILD)

clean:
	rm -rf $(BUILD)
