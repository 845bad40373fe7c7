# Two entry points: `make run` builds and runs the intro demo, `make test` builds and runs
# every test. Both configure the CMake build in ./build on first use.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test clean web serve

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

# The programs as web pages in build-web/site (emscripten; see docs/web.md), and a look at them
# from a static server on 127.0.0.1.
web:
	./web/build.sh $(BUILD)

serve: web
	node web/serve.js build-web/site
