#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one test program in a sealed environment:
#   run-test.sh [--display] [--session-bus] [--system-bus] [--fakebin] [--mount-ns] -- PROGRAM [ARGS...]
# The test gets its own HOME, XDG folders and TMPDIR under a fresh temporary
# folder, so it never reads or writes the user's files, and whatever buses or
# X server it asked for. Everything is torn down when it ends.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
want_display=0 want_session=0 want_system=0 want_fakebin=0 want_mount_ns=0
while [ $# -gt 0 ]; do
    case "$1" in
        --display) want_display=1 ;;
        --session-bus) want_session=1 ;;
        --system-bus) want_system=1 ;;
        --fakebin) want_fakebin=1 ;;
        --mount-ns) want_mount_ns=1 ;;
        --) shift; break ;;
        *) echo "run-test.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
[ $# -gt 0 ] || { echo "run-test.sh: no program given" >&2; exit 2; }

root=$(mktemp -d "${TMPDIR:-/tmp}/tidvarn-test.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$root"
}
trap cleanup EXIT

mkdir -p "$root/home/.config" "$root/tmp" "$root/run"
chmod 700 "$root/run"
export HOME="$root/home"
export XDG_CONFIG_HOME="$root/home/.config"
export XDG_RUNTIME_DIR="$root/run"
export TMPDIR="$root/tmp"
export TIDVARN_TEST_ROOT="$root"
# Empty XDG variables make DTK crash at start; unset ones take the defaults.
unset XDG_DATA_HOME XDG_CACHE_HOME XDG_DATA_DIRS XDG_CONFIG_DIRS
# System-wide configuration (autostart entries among others) comes from the
# test's own folder, never from the machine's /etc/xdg.
mkdir -p "$root/xdg"
export XDG_CONFIG_DIRS="$root/xdg"
unset DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
export LC_ALL=C.UTF-8

if [ $want_fakebin = 1 ]; then
    export PATH="$here/fakebin:$PATH"
    export FAKEBIN_LOG="$root/fakebin.log"
    : > "$FAKEBIN_LOG"
fi

if [ $want_display = 1 ]; then
    exec {displayfd}<> <(:)
    Xvfb -displayfd "$displayfd" -screen 0 1920x1080x24 -nolisten tcp -noreset >"$root/xvfb.log" 2>&1 &
    pids+=($!)
    read -r -t 30 display <&"$displayfd" || { echo "Xvfb did not start" >&2; cat "$root/xvfb.log" >&2; exit 1; }
    export DISPLAY=":$display"
    # The socket exists before the server serves; wait for a real client.
    for _ in $(seq 1 300); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    xdpyinfo >/dev/null 2>&1 || { echo "X server $DISPLAY does not answer" >&2; exit 1; }
else
    export QT_QPA_PLATFORM=offscreen
fi

if [ $want_system = 1 ]; then
    out=$(dbus-daemon --config-file="$here/system-bus.conf" \
        --address="unix:path=$root/system_bus_socket" --fork --print-address=1 --print-pid=1)
    export DBUS_SYSTEM_BUS_ADDRESS=$(echo "$out" | sed -n 1p)
    pids+=("$(echo "$out" | sed -n 2p)")
fi

# --mount-ns: where the machine allows it (root, unshare), run the test in a
# private mount namespace where it may mount folders itself, with empty
# folders laid over the real system junk locations as a safety net.
wrap=()
if [ $want_mount_ns = 1 ] && [ "$(id -u)" = 0 ] && unshare -m --propagation private true 2>/dev/null; then
    export TIDVARN_MOUNT_NS=1
    wrap=(unshare -m --propagation private -- "$here/shield-system-folders.sh")
fi

cd "$root/tmp"
if [ $want_session = 1 ]; then
    dbus-run-session -- "${wrap[@]}" "$@"
else
    "${wrap[@]}" "$@"
fi
