# The two commands of a fresh Debian 12 machine:
#   make run    installs what is missing, builds and starts Tidvarn
#   make test   installs what is missing, builds and runs the test suite
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: all setup build run test bench clean

all: build

setup:
	scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD_DIR) -j$(JOBS)

# Without a display the program runs on a virtual one for a few seconds and
# leaves a screenshot of its main window in build/screenshots/.
run: build
	@if [ -n "$$DISPLAY" ]; then \
		scripts/start-standins.sh $(BUILD_DIR) >/dev/null || true; \
		$(BUILD_DIR)/tidvarn; \
	else \
		echo "No DISPLAY: starting Tidvarn on a virtual display"; \
		scripts/run-headless.sh $(BUILD_DIR)/tidvarn $(BUILD_DIR)/screenshots/main-window.png; \
	fi

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure

# Timings against reference tools; prints one table.
bench: build
	tests/run-test.sh --display --session-bus --system-bus -- $(abspath $(BUILD_DIR))/bench/tidvarn-bench

clean:
	rm -rf $(BUILD_DIR)
