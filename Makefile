# Front door: CMake does the building, this file only names the usual steps.
#   make        optimised game at build/rps
#   make play   build it and start a game
#   make test   build and run every test
.PHONY: all play test clean

MAKEFLAGS += --no-print-directory

JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# A compiler chosen through CXX in the environment builds in its own folder,
# so that switching compilers never reuses another compiler's build.
ifeq ($(origin CXX),environment)
DEV_DIR := build-dev-$(notdir $(CXX))
else
DEV_DIR := build-dev
endif

all:
	cmake --preset release
	cmake --build build --parallel $(JOBS)

play: all
	./build/rps

test:
	cmake --preset dev -B $(DEV_DIR)
	cmake --build $(DEV_DIR) --parallel $(JOBS)
	ctest --test-dir $(DEV_DIR) --output-on-failure --no-tests=error --parallel $(JOBS)

clean:
	rm -rf build build-dev build-dev-*
