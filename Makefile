# Front door: CMake does the building, this file only names the usual steps.
#   make           optimised game at build/rps
#   make play      build it and start a game
#   make test      build and run every test
#   make sanitize  the tests under AddressSanitizer and UndefinedBehaviorSanitizer
.PHONY: all play test sanitize clean

MAKEFLAGS += --no-print-directory

JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# A compiler chosen through CXX in the environment builds in its own folders,
# so that switching compilers never reuses another compiler's build.
ifeq ($(origin CXX),environment)
SUFFIX := -$(notdir $(CXX))
endif
DEV_DIR := build-dev$(SUFFIX)
SANITIZE_DIR := build-sanitize$(SUFFIX)

# $(call build_and_test,PRESET,DIR): configure, build and run every test.
define build_and_test
	cmake --preset $(1) -B $(2)
	cmake --build $(2) --parallel $(JOBS)
	ctest --test-dir $(2) --output-on-failure --no-tests=error --parallel $(JOBS)
endef

all:
	cmake --preset release
	cmake --build build --parallel $(JOBS)

play: all
	./build/rps

test:
	$(call build_and_test,dev,$(DEV_DIR))

sanitize:
	$(call build_and_test,sanitize,$(SANITIZE_DIR))

clean:
	rm -rf build build-*
