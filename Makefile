# Tenvora reporting suite: the two commands are `make demo` and `make test`.
BUILD      ?= build
CORE_BUILD ?= build-core
FUZZ_BUILD ?= build-fuzz
TSAN_BUILD ?= build-tsan
JOBS       ?= $(shell nproc)
# ccache, when the machine has it, makes a rebuild of an unchanged tree cheap.
CMAKE_GEN  := -G Ninja $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
DEMO_OUT   ?= $(CURDIR)/demo-output

.PHONY: all deps configure build core test test-full test-core test-tsan fuzz fuzz-long faults demo bench clean install package
PREFIX     ?= /usr/local

all: build

deps:
	@bash .ci/deps.sh

# The full configuration treats warnings as errors (the others keep them warnings: other compilers,
# other warnings).
$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTENVORA_WERROR=ON

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Core libraries without Qt, under AddressSanitizer and UBSan: proves no widget crept into the core
# and runs every core test (file readers included) with memory checking.
$(CORE_BUILD)/build.ninja:
	cmake -S . -B $(CORE_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DTENVORA_WITH_QT=OFF \
	  -DTENVORA_SANITIZE=ON -DTENVORA_BENCH=OFF

core: deps $(CORE_BUILD)/build.ninja
	cmake --build $(CORE_BUILD) -j $(JOBS)

test-full: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The kill trial runs in the full configuration: its writers are killed, so the sanitizers add nothing
# to it but minutes. So this builds only the test programs and the programs they run
# (tenvora_all_tests); make core builds everything of the configuration.
test-core: deps $(CORE_BUILD)/build.ninja
	cmake --build $(CORE_BUILD) -j $(JOBS) --target tenvora_all_tests
	cd $(CORE_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -E '^faults_trial$$'

# The tests of code that starts threads, under ThreadSanitizer (core only). The test lists in the
# CMakeLists.txt files mark those tests THREADED; in this configuration the test programs hold only
# them, and tenvora_all_tests builds those programs and the libraries they need.
$(TSAN_BUILD)/build.ninja:
	cmake -S . -B $(TSAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTENVORA_WITH_QT=OFF \
	  -DTENVORA_TSAN=ON -DTENVORA_BENCH=OFF

test-tsan: deps $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target tenvora_all_tests
	cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest --output-on-failure -j $(JOBS) -L '^unit$$'

# Short, bounded fuzzing runs of the file readers (clang's libFuzzer).
$(FUZZ_BUILD)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTENVORA_WITH_QT=OFF -DTENVORA_FUZZ=ON -DTENVORA_BENCH=OFF

fuzz: deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_all
	bash .ci/fuzz.sh $(FUZZ_BUILD) $${FUZZ_SECONDS:-10}

# Long fuzzing: every fuzzer for FUZZ_SECONDS each (default an hour), its corpus kept in
# $(FUZZ_BUILD)/fuzz/corpus-<target> from run to run; prints executions and findings per target.
fuzz-long: deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_all
	bash .ci/fuzz-long.sh $(FUZZ_BUILD) $${FUZZ_SECONDS:-3600}

# The fault trial with 1000 kills per writer (FAULT_TRIALS), printing its figures.
faults: build
	cd $(BUILD) && FAULT_TRIALS=$${FAULT_TRIALS:-1000} ./faults/faults_trial

test: test-full test-core test-tsan fuzz
	@echo "All test configurations passed."

# The benchmarks are not part of the default build: built here, then run.
bench: build
	cmake --build $(BUILD) -j $(JOBS) --target tenvora_benchmarks
	bash bench/run.sh $(BUILD)

# The demo builds only the two programs it runs and the settings tool (no tests, no benchmarks).
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target flockview soloview tenvora-reg
	bash .ci/demo.sh $(BUILD) $(DEMO_OUT)

# Installs into PREFIX (default /usr/local); DESTDIR stages the tree elsewhere.
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package (installs under /usr), written to $(BUILD)/; lintian checks it when installed
# (no error and no warning, pedantic).
package: build
	cd $(BUILD) && cpack -G DEB
	if command -v lintian > /dev/null; then \
	  lintian --pedantic --display-info --fail-on error,warning $(BUILD)/tenvora-reporting_*.deb; fi

clean:
	rm -rf $(BUILD) $(CORE_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
