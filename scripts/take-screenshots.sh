#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Saves pictures of every page, driven on a fixture home under a virtual
# display, into docs/screenshots/.  Run after a build: scripts/take-screenshots.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
"$here/tests/run-test.sh" --display --session-bus --system-bus -- bash -ec '
    "$1/scripts/start-standins.sh" "$2" >/dev/null
    "$2/tests/tidvarn-screenshots" "$1/docs/screenshots"
    # The same pages in English ("-en" pictures).
    exec env LC_ALL=en_US.UTF-8 LANGUAGE=en "$2/tests/tidvarn-screenshots" "$1/docs/screenshots"' _ "$here" "$build"
