# Everyday commands. The build directory can be changed: make BUILD=out test
BUILD      ?= build
BUILD_TYPE ?= Release
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
# Instrumented builds, each in its own directory and kept out of `make test`:
# ASan + UBSan over every test, and the libFuzzer targets (clang).
SAN_BUILD    ?= build-sanitize
SAN_JOBS     ?= 3
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_RUNS    ?= 10000000
FUZZ_TARGETS ?=
# Every file of app/ and lib/ compiled as its own unit, and every header of
# theirs on its own (make check-alone).
ALONE_BUILD  ?= build-alone
# Freed memory is scribbled over (max_free_fill_size), so that Qt, which is not
# instrumented, faults when it reads an object of ours that was freed under it
# instead of reading the stale object.
SAN_ENV = ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:max_free_fill_size=4096 \
          LSAN_OPTIONS=suppressions=$(CURDIR)/cmake/lsan.supp:print_suppressions=0 \
          UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: all deps configure build test package bench run clean format check-sanitize check-alone fuzz build-report

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: | deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS) >/dev/null

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS) >/dev/null

build: deps $(BUILD)/build.ninja
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The Debian package vorantis_<version>_amd64.deb in $(BUILD), from the build
# just made: packaging compiles nothing.
package: build
	@cd $(BUILD) && cpack --config CPackConfig.cmake

bench: build
	@cmake --build $(BUILD) -j $(JOBS) --target vo_benchmarks
	@for b in $(BUILD)/bin/vorantis-bench-*; do [ -x "$$b" ] && "$$b" || exit 1; done

run: build
	@scripts/run-local $(BUILD)

# Every test under AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer.
check-sanitize: deps
	@cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVO_SANITIZE=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(SAN_BUILD) -j $(SAN_JOBS)
	@cd $(SAN_BUILD) && $(SAN_ENV) ctest --output-on-failure -j $(SAN_JOBS)

# What a file needs, it includes: each .cpp of app/ and lib/ as a unit of its
# own (a grouped unit lends a member the includes of the partners before it,
# and the groups shift as files grow), and each header of theirs alone. Run it
# before landing a change that adds or moves files. Every unit keeps the shared
# precompiled header, as every build has it. Unoptimised, since only the
# compiling is checked; every failure is listed, not only the first layer's.
check-alone: deps
	@cmake -S . -B $(ALONE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
	  -DCMAKE_OPTIMIZE_DEPENDENCIES=ON -DVO_LIB_GROUP_SIZE=1 -DVO_CHECK_HEADERS=ON -DVO_WARNINGS_AS_ERRORS=ON \
	  $(CMAKE_ARGS) >/dev/null
	@cmake --build $(ALONE_BUILD) -j $(JOBS) --target vorantis_app vo_check_headers -- -k 0

# Each fuzz target for FUZZ_RUNS inputs or FUZZ_SECONDS, whichever ends first
# (FUZZ_TARGETS="jwt regex" for some only).
fuzz:
	@scripts/install-deps --fuzz
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DVO_FUZZ=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(SAN_JOBS) --target vo_fuzzers
	@FUZZ_RUNS=$(FUZZ_RUNS) scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# What the last build cost: compile time per thousand lines, the slowest units
# and those over the limit. FRESH=1 measures a fresh two-core `make test` of
# HEAD instead (a clone under /tmp, cores 0 and 1, no compiler cache).
build-report:
	@scripts/build-report $(if $(FRESH),--fresh,$(BUILD))

clean:
	rm -rf $(BUILD)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i
