# SPDX-License-Identifier: GPL-3.0-or-later
# The two commands of a fresh Debian 12 machine:
#   make run    installs what is missing, builds and starts Tidvarn
#   make test   installs what is missing, builds and runs the test suite
# and make demo, which starts it beside our stand-ins for the deepin services.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: all setup build run demo test bench bench-apps fuzz deb clean

all: build

setup:
	scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD_DIR) -j$(JOBS)

# The program uses what the machine has: no stand-in is started. Without a
# display it runs on a virtual one for a few seconds and leaves a screenshot
# of its main window in build/screenshots/.
run: build
	@if [ -n "$$DISPLAY" ]; then \
		$(BUILD_DIR)/app/tidvarn; \
	else \
		echo "No DISPLAY: starting Tidvarn on a virtual display"; \
		scripts/run-headless.sh $(BUILD_DIR)/app/tidvarn $(BUILD_DIR)/screenshots/main-window.png; \
	fi

# The same with our stand-ins for the deepin desktop's services on the
# session bus, where nobody serves them yet: an app store with invented
# applications, named as demo data, a launcher and a start manager.
demo: build
	@if [ -n "$$DISPLAY" ]; then \
		scripts/start-standins.sh $(BUILD_DIR) >/dev/null || true; \
		$(BUILD_DIR)/app/tidvarn; \
	else \
		echo "No DISPLAY: starting Tidvarn with the stand-ins on a virtual display"; \
		scripts/run-headless.sh --demo $(BUILD_DIR) $(BUILD_DIR)/app/tidvarn $(BUILD_DIR)/screenshots/demo-window.png; \
	fi

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure

# Timings against reference tools; prints one table. As root the private
# mount namespace gives the clean rows a tmpfs of their own.
bench: build
	tests/run-test.sh --display --session-bus --system-bus --mount-ns -- $(abspath $(BUILD_DIR))/bench/tidvarn-bench

# The Uninstaller's listing against a real PackageKit with 50 throwaway
# applications (root: a private mount namespace keeps the machine's packages).
bench-apps: build
	tests/run-test.sh --display -- $(CURDIR)/tests/packagekit-sandbox.sh --apps 50 -- $(abspath $(BUILD_DIR))/bench/tidvarn-bench --apps

# Fuzzing with clang's libFuzzer, in a build folder of its own: every parser
# target runs FUZZ_SECONDS on build-fuzz/corpus/<name>, a working copy that
# the committed seeds of fuzz/corpus are merged into and that keeps what the
# fuzzer finds between runs. Crashing inputs land in build-fuzz/artifacts.
# Each target has a dictionary of its input's words in fuzz/.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= $(shell grep '^[a-z]' fuzz/targets.txt)
# ASan's default 256 MB quarantine keeps the process growing towards the
# memory limit on long runs; a smaller one still catches recent frees.
FUZZ_ASAN_OPTIONS ?= quarantine_size_mb=32

fuzz:
	scripts/setup.sh clang libclang-rt-14-dev
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DTIDVARN_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j$(JOBS)
	@failed=; for target in $(FUZZ_TARGETS); do \
		mkdir -p $(FUZZ_DIR)/corpus/$$target $(FUZZ_DIR)/artifacts/$$target; \
		cp fuzz/corpus/$$target/* $(FUZZ_DIR)/corpus/$$target/; \
		dict=fuzz/$$target.dict; \
		case $$target in installedappinfo|appinfo) dict=fuzz/dbus.dict ;; esac; \
		echo "== fuzz_$$target, $(FUZZ_SECONDS) s"; \
		ASAN_OPTIONS=$(FUZZ_ASAN_OPTIONS) $(FUZZ_DIR)/fuzz/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
			-dict=$$dict -print_final_stats=1 -artifact_prefix=$(FUZZ_DIR)/artifacts/$$target/ \
			$(FUZZ_DIR)/corpus/$$target || failed="$$failed $$target"; \
	done; \
	if [ -n "$$failed" ]; then echo "Fuzzing found faults in:$$failed (inputs in $(FUZZ_DIR)/artifacts)"; exit 1; fi

# The Debian package, built from a clean copy of the sources into
# $(BUILD_DIR)/deb/, checked by lintian and by tests/check-package.sh.
DEB_PACKAGES = build-essential dpkg-dev debhelper lintian desktop-file-utils
deb:
	scripts/setup.sh $(DEB_PACKAGES)
	scripts/build-deb.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
