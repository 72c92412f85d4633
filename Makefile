# The two commands: `make run` builds and starts Norvale, `make test` builds and runs every test.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
RELEASE_DIR ?= build/release
TEST_DIR ?= build/test
WINDOWS_DIR ?= build/windows

# ccache keys on paths relative to the checkout and not on the working directory, so a fresh clone
# on the same machine reuses what an earlier build compiled; the precompiled headers need the
# sloppiness below to be cached at all.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= true
export CCACHE_SLOPPINESS ?= pch_defines,time_macros,include_file_mtime,include_file_ctime
# ccache hashes every header a compile reads before it can hand back a cached object, the
# precompiled headers too (over 150 MB each): without remembering those hashes by file, that
# hashing took most of a cache hit's time (0.9 s of it each, against 0.13 s with it).
export CCACHE_INODECACHE ?= true

.PHONY: run test bench deps configure-release build-release build-test build-windows clean format

deps:
	@bash scripts/deps.sh

configure-release: deps
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVALE_BENCHMARKS=ON >/dev/null

# What `make run` starts and nothing else: the program, the app library, the stand-in core, the
# assets and the icons (the tests and benchmarks of this tree are built by `make bench`).
build-release: configure-release
	@cmake --build $(RELEASE_DIR) -j $(JOBS) --target Norvale

# Every benchmark in Release over all its inputs, each printing its figures beside its target, then
# the start-up benchmark (scripts/bench.sh).
bench: configure-release
	@cmake --build $(RELEASE_DIR) -j $(JOBS) --target Norvale norvale_benchmarks norvale_e2e_driver
	@bash scripts/bench.sh $(RELEASE_DIR)

# The sanitizer build keeps line tables only (-g1): its reports still name file and line, and the
# tree stays a fraction of the size full debug information gives it, on a machine with little disk.
build-test: deps
	@cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
	  -DNORVALE_SANITIZE=ON -DNORVALE_BENCHMARKS=ON >/dev/null
	@cmake --build $(TEST_DIR) -j $(JOBS)

# The host's Win32 layer and its tests, cross-built with mingw-w64 (run under wine by `make test`).
# The Windows program and its zip: the libraries it needs are built once per machine from Debian's
# sources (scripts/windows-deps.sh prints their prefix), the app with optimisation and no debug
# information, as it ships.
build-windows: deps
	@deps_prefix="$$(bash scripts/windows-deps.sh | tail -n 1)" && \
	cmake -S . -B $(WINDOWS_DIR) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
	  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DNORVALE_WINDOWS_DEPS="$$deps_prefix" >/dev/null
	@cmake --build $(WINDOWS_DIR) -j $(JOBS)

run: build-release
	@bash scripts/run.sh $(RELEASE_DIR)/bundle/Norvale

# The test tree builds everything but the Release bundle, and its tests include the benchmarks' smoke
# runs and `make run`'s start (run.first_page); the Release tree is configured, so a configuration
# that `make run` would trip over fails here too.
test: configure-release build-test build-windows
	@status=0; \
	(cd $(WINDOWS_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300) || status=1; \
	(cd $(TEST_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  QT_QPA_PLATFORM=offscreen NORVALE_TEST_MODE=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 300) || status=1; \
	exit $$status

format: deps
	@bash scripts/format.sh

clean:
	rm -rf build
