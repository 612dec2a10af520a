#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Saves pictures of every page, driven on a fixture home under a virtual
# display, into docs/screenshots/.  Run after a build: scripts/take-screenshots.sh
# As root the Uninstaller is photographed on a real PackageKit with two
# throwaway packages (tests/packagekit-sandbox.sh); the launcher and the start
# manager are our stand-ins, the app store is left out so that PackageKit
# serves the page.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
"$here/tests/run-test.sh" --display --session-bus -- "$here/tests/packagekit-sandbox.sh" -- bash -ec '
    "$1/scripts/start-standins.sh" "$2" launcher startmanager >/dev/null
    "$2/tests/tidvarn-screenshots" "$1/docs/screenshots"
    # The same pages in English ("-en" pictures).
    exec env LC_ALL=en_US.UTF-8 LANGUAGE=en "$2/tests/tidvarn-screenshots" "$1/docs/screenshots"' _ "$here" "$build"
# The add dialog on a plain desktop: no stand-ins on the bus, so it lists the
# XDG applications (fixture entries the driver writes).
"$here/tests/run-test.sh" --display --session-bus -- bash -ec '
    "$1/tests/tidvarn-screenshots" --plain-desktop "$2/docs/screenshots"
    exec env LC_ALL=en_US.UTF-8 LANGUAGE=en "$1/tests/tidvarn-screenshots" --plain-desktop "$2/docs/screenshots"' \
    _ "$build" "$here"
