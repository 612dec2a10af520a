#!/bin/bash
# Saves pictures of every page, driven on a fixture home under a virtual
# display, into docs/screenshots/.  Run after a build: scripts/take-screenshots.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
"$here/tests/run-test.sh" --display --session-bus --system-bus -- bash -c '
    "$1/scripts/start-standins.sh" "$2" >/dev/null
    exec "$2/tests/tidvarn-screenshots" "$1/docs/screenshots"' _ "$here" "$build"
