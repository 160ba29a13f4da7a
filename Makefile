# Front door: CMake does the building, through the presets of
# CMakePresets.json; this file only names the usual steps. What each target
# does is the development table of README.md.
.PHONY: all play test sanitize lint install bench fuzz dist deb windows libcxx cross cross-all web web-bench serve-web release clean

MAKEFLAGS += --no-print-directory
SHELL := bash
.SHELLFLAGS := -o pipefail -c

JOBS ?= $(shell sh tools/jobs.sh)
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60

# A compiler named through CXX, in the environment or on make's command line,
# builds in folders of its own (the presets add RPS_BUILD_SUFFIX to their
# folders), so that switching compilers never reuses another compiler's build.
ifneq ($(filter environment command line override,$(origin CXX)),)
export RPS_BUILD_SUFFIX := -$(notdir $(CXX))
COMPILER := -DCMAKE_CXX_COMPILER=$(CXX)
endif
BUILD_DIR := build$(RPS_BUILD_SUFFIX)
DEV_DIR := build-dev$(RPS_BUILD_SUFFIX)

# $(call configure_once,PRESET,DIR): later builds re-run CMake by themselves
# when a CMakeLists.txt changes.
configure_once = [ -f $(2)/CMakeCache.txt ] || cmake --preset $(1) $(COMPILER)

# $(call build_and_test,PRESET): configure, build and run every test.
define build_and_test
	cmake --preset $(1) $(COMPILER)
	cmake --build --preset $(1) --parallel $(JOBS)
	ctest --preset $(1) --parallel $(JOBS)
endef

all:
	$(call configure_once,release,$(BUILD_DIR))
	cmake --build --preset release --parallel $(JOBS)

# Quiet, so that the banner is the first thing a player sees; a failing
# step still shows all it said.
play:
	@log=$$( { $(call configure_once,release,$(BUILD_DIR)) && \
	           cmake --build --preset release --parallel $(JOBS); } 2>&1 ) \
	  || { printf '%s\n' "$$log" >&2; exit 1; }
	@./$(BUILD_DIR)/rps

test:
	$(call build_and_test,dev)

sanitize:
	$(call build_and_test,sanitize)

SOURCES := $(sort $(wildcard src/*.cpp src/*.h tests/*.cpp tests/support/*.cpp tests/support/*.h \
                             tools/*.cpp tools/*.h bench/*.cpp))

lint:
	clang-format --dry-run --Werror $(SOURCES)
	cmake --preset dev $(COMPILER) >/dev/null
	@echo "clang-tidy over $(words $(filter %.cpp,$(SOURCES))) files"
	@# clang-tidy counts the warnings it suppresses in system headers; only findings are shown.
	printf '%s\n' $(filter %.cpp,$(SOURCES)) \
	  | xargs -P $(JOBS) -n 1 clang-tidy -p $(DEV_DIR) --quiet 2>&1 \
	  | { grep -v ' warnings generated\.$$' || true; }
	@warnings=$$(groff -man -ww -z man/rps.6 2>&1); \
	  if [ -n "$$warnings" ]; then echo "$$warnings"; exit 1; fi

install: all
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

bench: all
	cmake --build --preset release --parallel $(JOBS) --target rps_bench rps_floor peak_memory
	./$(BUILD_DIR)/bench/rps_bench $(BUILD_DIR)/rps $(BUILD_DIR)/bench/rps_floor \
	  $(BUILD_DIR)/peak_memory

fuzz:
	FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) DEV_DIR=$(DEV_DIR) bash tools/fuzz.sh

VERSION := $(shell . tools/project.sh && project_version)
DIST := build/rps-$(VERSION).tar.gz

# The release tarball: the committed tree (or, unpacked from a release, the
# release's files) under rps-<version>/, the same bytes every time.
dist:
	bash tools/dist.sh $(DIST)
	@echo $(DIST)

# The source package and the binary one, from the release tarball, so that
# nothing is written to the source folders and two builds of one commit are
# the same to the byte; their tests run inside the package build. With
# ARCH=<arch> the binary package alone is cross-built, without its tests,
# which cannot run here.
DEB_DIR := build/deb
ifdef ARCH
deb: export DEB_BUILD_OPTIONS := nocheck
DEB_BUILD := -a$(ARCH) -B -Pnocheck
DEB_ARCH := $(ARCH)
else
DEB_BUILD := -J$(JOBS)
DEB_ARCH := $(shell dpkg --print-architecture 2>/dev/null)
endif
deb: dist
	rm -rf $(DEB_DIR)/rps-$(VERSION) $(DEB_DIR)/*_$(DEB_ARCH).*
	mkdir -p $(DEB_DIR)
	tar -xzf $(DIST) -C $(DEB_DIR)
	cd $(DEB_DIR)/rps-$(VERSION) && dpkg-buildpackage -us -uc $(DEB_BUILD)
	lintian --fail-on error,warning --display-info --pedantic $(DEB_DIR)/rps_$(VERSION)_$(DEB_ARCH).changes
	@ls $(DEB_DIR)/*_$(DEB_ARCH).deb

# $(call other_platform,GAME_PRESET,TESTS_PRESET[,WRAPPER]): builds the game
# for another platform, then the end-to-end tests against it, and runs them
# (through WRAPPER, when one is named).
define other_platform
	cmake --preset $(1)
	cmake --build --preset $(1) --parallel $(JOBS)
	cmake --preset $(2)
	cmake --build --preset $(2) --parallel $(JOBS)
	$(3) ctest --preset $(2) --parallel $(JOBS)
endef

windows:
	$(call other_platform,windows,windows-tests,bash tools/with-wine.sh)

libcxx:
	$(call other_platform,libcxx,libcxx-tests)

# Each Debian architecture beside amd64; the presets find the rest of its
# row in the table.
CROSS_ARCHS := $(shell awk '!/^\#/ { print $$1 }' cmake/architectures)

# make cross ARCH=arm64: the game cross-built in build-cross-arm64/, and the
# end-to-end tests run on it under qemu-user.
cross: export RPS_ARCH := $(ARCH)
cross:
	@[ -n "$(filter $(ARCH),$(CROSS_ARCHS))" ] || { echo "ARCH is one of: $(CROSS_ARCHS)" >&2; exit 2; }
	$(call other_platform,cross,cross-tests)

cross-all:
	@for arch in $(CROSS_ARCHS); do \
	  echo "== $$arch"; $(MAKE) cross ARCH=$$arch || exit 1; \
	done

# The site's npm packages, as package-lock.json pins them, Node itself
# among them: every web step runs on that Node, whichever the machine has.
web/node_modules/.package-lock.json: web/package-lock.json
	cd web && npm ci --no-audit --no-fund

web web-bench serve-web: export PATH := $(CURDIR)/web/node_modules/.bin:$(PATH)

web: web/node_modules/.package-lock.json
	$(call other_platform,web,web-tests)
	cd web && node --test --test-timeout=120000 test/*.test.mjs

web-bench: web/node_modules/.package-lock.json
	@[ -f build-web/site/index.html ] || { echo "no site yet: make web first" >&2; exit 1; }
	cd web && node bench.mjs

# The site as a static host serves it, compressed copies included.
serve-web: web/node_modules/.package-lock.json
	@[ -f build-web/site/index.html ] || { echo "no site yet: make web first" >&2; exit 1; }
	@echo "rps in a browser: http://127.0.0.1:8000/ (Ctrl-C stops the server)"
	web/node_modules/.bin/sirv build-web/site --host 127.0.0.1 --port 8000 --quiet

# What a release page offers, each file tested before it is listed, and
# their checksums; SIGN=<gpg key id> signs the checksums too.
release:
	JOBS=$(JOBS) SIGN=$(SIGN) bash tools/release.sh

clean:
	rm -rf build build-*
