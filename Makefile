# Entry points: `make run` and `make test` do all set-up themselves.
SHELL := /bin/bash
BUILD_DIR ?= build
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DNODARA_WERROR=ON
endif
# Rebuilds of the same sources (another clone, a clean build) come from ccache when it is there.
ifneq ($(shell command -v ccache 2>/dev/null),)
CMAKE_FLAGS += -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR := $(CURDIR)
endif

.PHONY: all setup ui native build run test bench screens clean

all: build

setup:
	@scripts/setup.sh

ui: setup
	@if [ -f ui/package.json ]; then cd ui && npm run --silent build; fi

native: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR) -j$$(nproc)

# The host embeds the built interface, so the interface builds first.
build: ui native

run: build
	@scripts/run.sh

test: build
	@scripts/test-all.sh

bench: build
	@scripts/bench.sh

# Screenshots of the main views at desktop and phone size, to look at (scripts/screens.sh).
screens: build
	@scripts/screens.sh

clean:
	rm -rf $(BUILD_DIR) ui/dist test-results
