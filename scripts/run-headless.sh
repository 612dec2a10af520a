#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the program on a virtual display with a private session bus, keeps it
# up for a few seconds and saves a screenshot of its main window. The program
# sees what the machine has; with --demo, our stand-ins for the desktop's
# services (and their demo data) are started on the private bus first.
#   run-headless.sh [--demo BUILD_DIR] BINARY OUTPUT.png [SECONDS]
set -euo pipefail

demo=
if [ "${1:-}" = --demo ]; then
    demo=$(cd "$2" && pwd)
    shift 2
fi
binary=$1
output=$2
seconds=${3:-5}
mkdir -p "$(dirname "$output")"
output=$(cd "$(dirname "$output")" && pwd)/$(basename "$output")

work=$(mktemp -d "${TMPDIR:-/tmp}/tidvarn-run.XXXXXX")
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 30 display <&"$displayfd" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
until xdpyinfo >/dev/null 2>&1; do sleep 0.1; done
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"
export TMPDIR="$work"

# The program and the screenshot share one private session bus; the system
# bus is the machine's own.
dbus-run-session -- bash -c '
    if [ -n "$5" ]; then "$4/scripts/start-standins.sh" "$5" >/dev/null || true; fi
    "$1" & app=$!
    sleep "$2"
    window=$(xwininfo -root -tree | awk "/900x700/ { print \$1; exit }")
    if [ -n "$window" ]; then import -window "$window" "$3"; else import -window root "$3"; fi
    kill $app 2>/dev/null || true
    wait $app 2>/dev/null || true
' _ "$binary" "$seconds" "$output" "$(cd "$(dirname "$0")/.." && pwd)" "$demo"
echo "Screenshot of the main window: $output"
