# SPDX-License-Identifier: Zlib
# Front door: `make run` to play, `make test` for the contributor's loop (the
# GCC build and every test of it), `make check` for everything CI runs.
# Each installs what is missing first (scripts/install-deps): `make run` only
# what the game needs, `make test` also what the tests need, `make check`
# also Clang, the fuzzers' runtime, Google Benchmark, FreeType and the
# packaging tools.
JOBS ?= $(shell nproc)
BUILD ?= build
# The player's build: the game alone, no tests, benchmarks or generator.
GAME_BUILD ?= build-game
ASAN_BUILD ?= build-asan
CLANG_BUILD ?= build-clang
DEB_BUILD ?= build-deb
# Where `make run` and `make install` put the game: the user's own tree, so
# that it needs no root and shows in the desktop's menu.
PREFIX ?= $(HOME)/.local
# CMake's own makes do not announce every directory they enter.
MAKEFLAGS += --no-print-directory
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# The tests' build: the benchmarks and the asset generator are not tests, and
# `make check` builds them (`make bench` and `make assets` when asked).
TEST_CONFIG := -DCMAKE_BUILD_TYPE=Release -DNR_WERROR=ON -DNR_TESTS=ON $(LAUNCHER)

.PHONY: run install uninstall game test build deps test-deps check-deps check extras bench assets \
        contact-sheet screenshots harness sanitize clang deb package-test golden help clean web web-serve web-check

# Bare `make` only says what there is to make.
.DEFAULT_GOAL := help
help:
	@echo "Neon Rally: what to make"
	@echo "  players:"
	@echo "    make run          build the game, install it into PREFIX (~/.local) and start it (ARGS=... passes options)"
	@echo "    make install      build and install the game into PREFIX"
	@echo "    make uninstall    remove what make install put into PREFIX"
	@echo "    make web-serve    build the browser version and serve it on 127.0.0.1:$(WEB_PORT)"
	@echo "  contributors (CONTRIBUTING.md):"
	@echo "    make test         the GCC build with warnings as errors, and every test of it"
	@echo "    make check        everything CI runs: make test, Clang and the fuzzers, ASan+UBSan,"
	@echo "                      the Debian package, the browser build and its checks"
	@echo "    make golden       write the golden replays' expected states again"
	@echo "    make bench        the benchmarks (ARGS=--benchmark_filter=... chooses)"
	@echo "    make screenshots  the README's pictures again, into docs/screenshots/"
	@echo "    make assets       every picture and sound again, byte for byte; make contact-sheet"
	@echo "    make deb          the Debian package into $(DEB_BUILD)/, with lintian's report"
	@echo "    make web          the browser version into $(WEB_BUILD)/site/; make web-check tests it"
	@echo "    make clean        remove every build folder"
	@echo "  Each installs the Debian packages it needs first (scripts/install-deps)."

deps:
	@scripts/install-deps

test-deps:
	@scripts/install-deps --test

check-deps:
	@scripts/install-deps --check

# No -Werror here: a newer compiler's new warning must not stop a player.
game: deps
	@cmake -S . -B $(GAME_BUILD) -DCMAKE_BUILD_TYPE=Release -DNR_TESTS=OFF -DNR_BENCH=OFF -DNR_TOOLS=OFF $(LAUNCHER) >/dev/null
	@cmake --build $(GAME_BUILD) -j $(JOBS) --target neonrally

install: game
	@scripts/install-game install $(GAME_BUILD) "$(PREFIX)"
	@echo "installed under $(PREFIX): bin/neonrally, its desktop entry, icons, metainfo, manual page and README"

# What `make install` put under PREFIX, and the folders it made, whatever
# other prefix was installed into since.
uninstall: game
	@scripts/install-game uninstall $(GAME_BUILD) "$(PREFIX)"

run: install
	@"$(PREFIX)/bin/neonrally" $(ARGS)

build: test-deps
	@cmake -S . -B $(BUILD) $(TEST_CONFIG) -DNR_BENCH=OFF -DNR_TOOLS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Every test of the GCC build. The Debian package (label `package`) builds
# the whole game again from a copy of the tree: `make check` runs it.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE package

# Everything CI runs: the loop above, the benchmarks and the asset generator
# built, Clang with the fuzzers, the sanitizers, the Debian package, and the
# browser build with its parity and browser tests.
check: check-deps
	@$(MAKE) test
	@$(MAKE) extras
	@$(MAKE) clang
	@$(MAKE) sanitize
	@$(MAKE) package-test
	@$(MAKE) web-check

# What `make test` leaves out of its build, built in the same tree so that
# it keeps compiling with warnings as errors.
extras: check-deps
	@cmake -S . -B $(BUILD) $(TEST_CONFIG) -DNR_BENCH=ON -DNR_TOOLS=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The same suite built by Clang, warnings as errors: both compilers keep the
# tree. Clang alone has libFuzzer: the harness's parsers are fuzzed here.
clang: check-deps
	@CC=clang CXX=clang++ cmake -S . -B $(CLANG_BUILD) -DCMAKE_BUILD_TYPE=Release -DNR_WERROR=ON -DNR_BENCH=OFF -DNR_FUZZ=ON $(LAUNCHER) >/dev/null
	@cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS)

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: test-deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DNR_WERROR=ON -DNR_SANITIZE=ON -DNR_BENCH=OFF -DNR_TOOLS=OFF $(LAUNCHER) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 NR_SANITIZED=1 ctest --output-on-failure -j $(JOBS)

# The Debian package built from a copy of the tree, its files and lintian's
# verdict checked (tests/package-test, CTest's DebianPackage).
package-test: build
	@scripts/install-deps --deb
	cd $(BUILD) && ctest --output-on-failure -L package

# Writes again the expected states of the golden replays (tests/golden/);
# a change that alters them says why in its commit.
golden: build
	NR_GOLDEN_WRITE=1 ./$(BUILD)/neonrally_tests --gtest_filter='*GoldenReplay*'

bench: check-deps
	@cmake -S . -B $(BUILD) $(TEST_CONFIG) -DNR_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target neonrally_bench
	./$(BUILD)/neonrally_bench $(ARGS)

# The Debian package, built from a clean copy of the tree, and lintian's
# verdict on it (scripts/make-deb).
deb:
	@scripts/install-deps --deb
	@scripts/make-deb $(DEB_BUILD)

assets: check-deps
	scripts/make-assets

contact-sheet: check-deps
	scripts/make-contact-sheet

# The harness program alone (neonrally-replay), in the tests' build folder.
harness: test-deps
	@cmake -S . -B $(BUILD) $(TEST_CONFIG) -DNR_BENCH=OFF -DNR_TOOLS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target neonrally-replay

# The README's pictures, drawn by the harness from the input files beside them.
screenshots: harness
	@scripts/make-screenshots $(BUILD)/neonrally-replay

# The game in a browser (docs/web.md): a static site in $(WEB_BUILD)/site,
# served on 127.0.0.1 to try it, and its checks (parity, a real browser).
WEB_BUILD ?= build-web
WEB_PORT ?= 8640
web:
	@scripts/install-deps --web
	@scripts/make-web $(WEB_BUILD)

web-serve: web
	@echo "Neon Rally: http://127.0.0.1:$(WEB_PORT)/ (Ctrl-C stops)"
	@cd $(WEB_BUILD)/site && python3 -m http.server $(WEB_PORT) --bind 127.0.0.1

web-check: web
	@scripts/web-check $(WEB_BUILD)

clean:
	rm -rf $(BUILD) $(GAME_BUILD) $(ASAN_BUILD) $(CLANG_BUILD) $(DEB_BUILD) $(WEB_BUILD) build-tools
