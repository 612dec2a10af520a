#!/bin/bash
# Saves pictures of every page, driven on a fixture home under a virtual
# display, into docs/screenshots/.  Run after a build: scripts/take-screenshots.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
"$here/tests/run-test.sh" --display --session-bus --system-bus -- \
    "$build/tests/tidvarn-screenshots" "$here/docs/screenshots"
