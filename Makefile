# Two entry points: `make run` builds and runs the intro demo, `make test` builds and runs
# every test. Both configure the CMake build in ./build on first use (CMAKE_FLAGS, if given,
# go to that first configure: make test CMAKE_FLAGS=-DZENTAR_WERROR=ON).
BUILD ?= build
# Parallel jobs: one core fewer than the machine has, at most 8 (compiling on every core leaves
# the machine unusable meanwhile, and more than 8 jobs gain little here); make JOBS=N sets it.
JOBS ?= $(shell n=$$(nproc 2>/dev/null || echo 2); n=$$((n > 8 ? 8 : n - 1)); echo $$((n < 1 ? 1 : n)))
CMAKE_FLAGS ?=
# The CMake build runs make inside make: keep its output to what it builds.
MAKEFLAGS += --no-print-directory

.PHONY: all build run test clean web serve dos

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Only the demo and its data files: the tests and benchmarks are left for `make test`.
run: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target introdemo
	./scripts/run-demo $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)

# The programs as web pages in build-web/site (emscripten; see docs/web.md), and a look at them
# from a static server on 127.0.0.1.
web:
	./web/build.sh $(BUILD)

serve: web
	node web/serve.js build-web/site

# The DOS executables and their data files in build-dos (see docs/dos.md).
dos:
	$(MAKE) -f dos/build.mk BUILD=$(BUILD) JOBS=$(JOBS) dos
