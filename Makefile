# Two entry points: `make run` builds and runs the intro demo, `make test` builds and runs
# every test. Both configure the CMake build in ./build on first use.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test clean dos

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./scripts/run-demo $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)

# The DOS executables and their data files in build-dos (see docs/dos.md).
dos:
	$(MAKE) -f dos/build.mk BUILD=$(BUILD) JOBS=$(JOBS) dos
