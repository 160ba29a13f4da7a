# Front door: CMake does the building, this file only names the usual steps.
#   make           optimised game at build/rps
#   make play      build it and start a game
#   make test      build and run every test
#   make sanitize  the tests under AddressSanitizer and UndefinedBehaviorSanitizer
#   make lint      clang-format and clang-tidy over every source, and the manual page
#   make install   install the game and its manual page under PREFIX
#   make bench     time the game against the least that its output costs
.PHONY: all play test sanitize lint install bench clean

MAKEFLAGS += --no-print-directory
SHELL := bash
.SHELLFLAGS := -o pipefail -c

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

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

SOURCES := $(sort $(wildcard src/*.cpp src/*.h tests/*.cpp tests/support/*.cpp tests/support/*.h \
                             tools/*.cpp bench/*.cpp))

lint:
	clang-format --dry-run --Werror $(SOURCES)
	cmake --preset dev -B $(DEV_DIR) >/dev/null
	@echo "clang-tidy over $(words $(filter %.cpp,$(SOURCES))) files"
	@# clang-tidy counts the warnings it suppresses in system headers; only findings are shown.
	printf '%s\n' $(filter %.cpp,$(SOURCES)) \
	  | xargs -P $(JOBS) -n 1 clang-tidy -p $(DEV_DIR) --quiet 2>&1 \
	  | { grep -v ' warnings generated\.$$' || true; }
	@warnings=$$(groff -man -ww -z man/rps.6 2>&1); \
	  if [ -n "$$warnings" ]; then echo "$$warnings"; exit 1; fi

install: all
	cmake --install build --prefix $(PREFIX)

bench: all
	cmake --build build --parallel $(JOBS) --target rps_bench rps_floor peak_memory
	./build/bench/rps_bench build/rps build/bench/rps_floor build/peak_memory

clean:
	rm -rf build build-*
