# SPDX-License-Identifier: Zlib
# Front door: `make run` to play, `make test` to build and pass every test.
# Both install what is missing first (scripts/install-deps): `make run` only
# what the game needs, `make test` also what the tests need.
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

.PHONY: run install game test build deps test-deps bench assets contact-sheet sanitize clang deb golden clean
.PHONY: web web-serve web-check

deps:
	@scripts/install-deps

test-deps:
	@scripts/install-deps --test

# No -Werror here: a newer compiler's new warning must not stop a player.
game: deps
	@cmake -S . -B $(GAME_BUILD) -DCMAKE_BUILD_TYPE=Release -DNR_TESTS=OFF -DNR_BENCH=OFF -DNR_TOOLS=OFF $(LAUNCHER) >/dev/null
	@cmake --build $(GAME_BUILD) -j $(JOBS) --target neonrally

install: game
	@cmake --install $(GAME_BUILD) --prefix "$(PREFIX)" >/dev/null
	@echo "installed under $(PREFIX): bin/neonrally, its desktop entry, icons, metainfo and manual page"

run: install
	@"$(PREFIX)/bin/neonrally" $(ARGS)

build: test-deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DNR_WERROR=ON $(LAUNCHER) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) clang
	@$(MAKE) sanitize

# The same suite built by Clang, warnings as errors: both compilers keep the
# tree. Clang alone has libFuzzer: the harness's parsers are fuzzed here.
clang: test-deps
	@CC=clang CXX=clang++ cmake -S . -B $(CLANG_BUILD) -DCMAKE_BUILD_TYPE=Release -DNR_WERROR=ON -DNR_BENCH=OFF -DNR_FUZZ=ON $(LAUNCHER) >/dev/null
	@cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS)

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: test-deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DNR_WERROR=ON -DNR_SANITIZE=ON -DNR_BENCH=OFF $(LAUNCHER) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 NR_SANITIZED=1 ctest --output-on-failure -j $(JOBS)

# Writes again the expected states of the golden replays (tests/golden/);
# a change that alters them says why in its commit.
golden: build
	NR_GOLDEN_WRITE=1 ./$(BUILD)/neonrally_tests --gtest_filter='*GoldenReplay*'

bench: build
	./$(BUILD)/neonrally_bench $(ARGS)

# The Debian package, built from a clean copy of the tree, and lintian's
# verdict on it (scripts/make-deb).
deb:
	@scripts/install-deps --deb
	@scripts/make-deb $(DEB_BUILD)

assets: test-deps
	scripts/make-assets

contact-sheet: test-deps
	scripts/make-contact-sheet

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
	rm -rf $(BUILD) $(GAME_BUILD) $(ASAN_BUILD) $(CLANG_BUILD) $(DEB_BUILD)
