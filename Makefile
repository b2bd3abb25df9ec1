# Front door: `make run` to play, `make test` to build and pass every test.
# Both install what is missing first (scripts/install-deps).
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
# Where `make run` and `make install` put the game: the user's own tree, so
# that it needs no root and shows in the desktop's menu.
PREFIX ?= $(HOME)/.local

.PHONY: run install test build deps bench assets contact-sheet sanitize clean golden

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DNR_WERROR=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

install: build
	@cmake --install $(BUILD) --prefix "$(PREFIX)" >/dev/null
	@echo "installed under $(PREFIX): bin/neonrally, its desktop entry, icon and manual page"

run: install
	"$(PREFIX)/bin/neonrally" $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory sanitize

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DNR_WERROR=ON -DNR_SANITIZE=ON -DNR_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 NR_SANITIZED=1 ctest --output-on-failure -j $(JOBS)

# Writes again the expected states of the golden replays (tests/golden/);
# a change that alters them says why in its commit.
golden: build
	NR_GOLDEN_WRITE=1 ./$(BUILD)/neonrally_tests --gtest_filter='*GoldenReplay*'

bench: build
	./$(BUILD)/neonrally_bench $(ARGS)

assets: deps
	scripts/make-assets

contact-sheet: deps
	scripts/make-contact-sheet

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
