# The two commands of the README: `make demo` and `make test`.
# Both install what is missing (scripts/install-deps.sh) and build what is stale.
# The four configurations build side by side, sharing one pool of $(JOBS)
# jobs: each configure and link step is serial and the cores would otherwise
# idle through them.
BUILD ?= build
JOBS ?= $(shell nproc)
PYTHON ?= /usr/bin/python3
MINIZIP_DIR := $(abspath $(BUILD))/deps/minizip
# Every compile goes through ccache (installed by the install step): a
# machine that built these sources once, in any clone, does not compile
# them again. Paths below the clone are hashed as relative ones.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
CMAKE_GEN := -G "Unix Makefiles" -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache

.PHONY: all deps build build-native build-fuzz build-win32 build-win64 test fuzz demo bench clean

all: build

deps:
	@bash scripts/install-deps.sh

$(MINIZIP_DIR)/unzip.c: scripts/fetch-minizip.sh | deps
	@bash scripts/fetch-minizip.sh $(MINIZIP_DIR)

# A make that already runs with -j hands its job pool on; a plain one starts
# a pool of $(JOBS).
build: deps $(MINIZIP_DIR)/unzip.c
	+@$(MAKE) --no-print-directory $(if $(findstring jobserver,$(MAKEFLAGS)),,-j$(JOBS)) \
	  build-native build-fuzz build-win32 build-win64

# The cmake builds take their jobs from the pool of the make above them ("+").
build-native: deps
	@cmake -S . -B $(BUILD)/native $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	+@cmake --build $(BUILD)/native -- --no-print-directory -s

# The core under libFuzzer: a clang build of its own (fuzz/README.md).
build-fuzz: deps
	@cmake -S fuzz -B $(BUILD)/fuzz $(CMAKE_GEN) -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	+@cmake --build $(BUILD)/fuzz -- --no-print-directory -s

build-win32: deps $(MINIZIP_DIR)/unzip.c
	@cmake -S . -B $(BUILD)/win32 $(CMAKE_GEN) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-win32.cmake \
	  -DCMAKE_BUILD_TYPE=MinSizeRel -DMINIZIP_DIR=$(MINIZIP_DIR) -DPELLWICK_FIXTURES=ON >/dev/null
	+@cmake --build $(BUILD)/win32 -- --no-print-directory -s

build-win64: deps $(MINIZIP_DIR)/unzip.c
	@cmake -S . -B $(BUILD)/win64 $(CMAKE_GEN) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-win64.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMINIZIP_DIR=$(MINIZIP_DIR) -DPELLWICK_TESTS=ON >/dev/null
	+@cmake --build $(BUILD)/win64 -- --no-print-directory -s

# Each stage's wall time goes to $(STAGE_TIMES); the test runner prints them
# all at its end.
STAGE_TIMES := $(BUILD)/stage-times.txt
test:
	@bash scripts/timed-stage.sh --first $(STAGE_TIMES) install $(MAKE) --no-print-directory deps
	+@bash scripts/timed-stage.sh $(STAGE_TIMES) build $(MAKE) --no-print-directory build
	@$(PYTHON) tests/run_all.py --build $(BUILD) --stage-times $(STAGE_TIMES)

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
