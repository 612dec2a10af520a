#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts our stand-ins for the desktop's session services on the current
# session bus, each only when nobody owns its name yet, for make demo and the
# screenshots (make run never starts them: the program uses what the machine
# has): the app store's invented applications, named as demo data, the
# launcher's from the machine's own desktop files, and a start manager that
# watches the user's autostart folder. Prints "NAME PID"
# for every stand-in it started. A stand-in ends with its session bus, or
# with kill PID; its output goes to the log file named on standard error.
#   start-standins.sh [BUILD_DIR [SERVICE...]]   (default: build/ of this tree,
#                                               appstore launcher startmanager)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
standin=$build/stand-ins/desktopservices/tidvarn-desktop-standin
fixtures=$root/stand-ins/desktopservices/fixtures

[ -x "$standin" ] || { echo "start-standins.sh: $standin is not built" >&2; exit 1; }

# Prints true or false; fails without a session bus.
has_owner() {
    local reply
    reply=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.NameHasOwner "string:$1") || return 1
    case "$reply" in
        *"boolean true"*) echo true ;;
        *) echo false ;;
    esac
}

# start NAME ARGS...: one stand-in process per service, so that a service the
# desktop really runs is left alone while the others are stood in for.
start() {
    local name=$1 owner log pid
    shift
    owner=$(has_owner "$name") || { echo "start-standins.sh: no session bus" >&2; return 1; }
    if [ "$owner" = true ]; then
        echo "$name is already served, no stand-in started" >&2
        return 0
    fi
    log=$(mktemp --suffix=.log "${TMPDIR:-/tmp}/tidvarn-standin.XXXXXX")
    "$standin" "$@" </dev/null >"$log" 2>&1 &
    pid=$!
    # Wait for the name, so that a program started right after finds it.
    for _ in $(seq 1 100); do
        [ "$(has_owner "$name")" = true ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ "$(has_owner "$name")" != true ]; then
        echo "start-standins.sh: the stand-in for $name did not start:" >&2
        cat "$log" >&2
        kill "$pid" 2>/dev/null || true
        return 1
    fi
    echo "$name: stand-in output in $log" >&2
    echo "$name $pid"
}

services=("${@:2}")
[ ${#services[@]} -gt 0 ] || services=(appstore launcher startmanager)
for service in "${services[@]}"; do
    case "$service" in
        appstore) start com.deepin.AppStore.Daemon --appstore "$fixtures/apps/apps.json" ;;
        launcher) start com.deepin.dde.daemon.Launcher --launcher ;;
        startmanager) start com.deepin.SessionManager --startmanager ;;
        *) echo "start-standins.sh: unknown service $service" >&2; exit 2 ;;
    esac
done
