#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks a built Tidvarn Debian package:
#   tests/check-package.sh [--install] tidvarn_VERSION_ARCH.deb
# By default the package is unpacked into a scratch folder with dpkg-deb -x and
# checked there; the machine is left alone. With --install (root only) it is
# installed for real with apt-get, dependencies included, and checked in place.
# Then the installed program runs on a virtual display with a private session
# bus, started the way the autostart entry and the launcher entry start it.
# Prints one line per check and a closing "N passed, N failed" line; exits
# non-zero when a check failed.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)

# --- The part that runs inside run-test.sh (display and session bus ready) ---
if [ "${1:-}" = --run-inside ]; then
    bindir=$2 results=$3
    export PATH="$bindir:$PATH"
    say() { echo "$1" >> "$results"; }
    service=com.tarvoni.uos.clean

    has_owner() {
        dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.NameHasOwner "string:$service" 2>/dev/null | grep -q 'boolean true'
    }
    # Prints "WIDTHxHEIGHT" for every viewable window of the program.
    program_windows() {
        local id
        for id in $(xwininfo -root -tree | awk '$1 ~ /^0x/ { print $1 }'); do
            xprop -id "$id" WM_CLASS 2>/dev/null | grep -q '"Korrimo"' || continue
            xwininfo -id "$id" | awk '
                /Map State:/ { state = $3 }
                /^ *Width:/ { w = $2 }
                /^ *Height:/ { h = $2 }
                END { if (state == "IsViewable") print w "x" h }'
        done
    }
    # A window at least 600 pixels wide is the main window; the speed ball is
    # far smaller.
    main_window_shown() { program_windows | awk -Fx '$1 >= 600 { found = 1 } END { exit !found }'; }
    exec_line() { sed -n 's/^Exec=//p' "$1" | head -n 1; }

    autostart_exec=$(exec_line "$4")
    launcher_exec=$(exec_line "$5")

    # First instance, as the session starts it at login.
    $autostart_exec > "$TMPDIR/first.log" 2>&1 &
    first=$!
    for _ in $(seq 1 100); do has_owner && break; kill -0 "$first" 2>/dev/null || break; sleep 0.2; done
    if has_owner; then say "ok: '$autostart_exec' published $service"
    else say "FAIL: '$autostart_exec' did not publish $service"; fi
    sleep 3
    if kill -0 "$first" 2>/dev/null; then say "ok: '$autostart_exec' still runs after 3 s"
    else say "FAIL: '$autostart_exec' ended early"; sed 's/^/    /' "$TMPDIR/first.log" >> "$results"; exit 0; fi
    if program_windows | grep -q .; then say "ok: the speed ball is shown (windows: $(program_windows | xargs))"
    else say "FAIL: no window of the program is shown"; fi
    if main_window_shown; then say "FAIL: the main window is shown although started with autostart"
    else say "ok: the main window stays hidden"; fi

    # The launcher entry on a running instance must bring up its window; hide
    # it first in case it is shown already.
    dbus-send --session --type=method_call --dest=$service / $service.hide
    for _ in $(seq 1 50); do main_window_shown || break; sleep 0.1; done
    timeout 20 $launcher_exec > "$TMPDIR/second.log" 2>&1
    rc=$?
    if [ $rc = 0 ]; then say "ok: '$launcher_exec' as a second instance ended with 0"
    else say "FAIL: '$launcher_exec' as a second instance ended with $rc"; fi
    for _ in $(seq 1 50); do main_window_shown && break; sleep 0.2; done
    if main_window_shown; then say "ok: '$launcher_exec' showed the running instance's main window"
    else say "FAIL: '$launcher_exec' did not show the main window (windows: $(program_windows | xargs))"; fi
    if kill -0 "$first" 2>/dev/null; then say "ok: the first instance still runs"
    else say "FAIL: the first instance ended after the second start"; fi

    dbus-send --session --type=method_call --dest=$service / $service.exit
    for _ in $(seq 1 100); do kill -0 "$first" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$first" 2>/dev/null; then
        say "FAIL: the program did not end on the bus's exit"
        kill "$first"
    else
        wait "$first"
        rc=$?
        if [ $rc = 0 ]; then say "ok: the program ended with 0 on the bus's exit"
        else say "FAIL: the program ended with $rc on the bus's exit"; sed 's/^/    /' "$TMPDIR/first.log" >> "$results"; fi
    fi
    exit 0
fi

# --- The outer part ---
install=0
if [ "${1:-}" = --install ]; then install=1; shift; fi
[ $# = 1 ] || { echo "usage: $0 [--install] PACKAGE.deb" >&2; exit 2; }
deb=$(realpath "$1")
[ -f "$deb" ] || { echo "$0: no such package: $1" >&2; exit 2; }
for tool in dpkg-deb desktop-file-validate strings ldd Xvfb dbus-run-session xwininfo xprop; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is missing (make deb installs it)" >&2; exit 2; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tidvarn-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
passed=0 failed=0
ok() { echo "ok: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1"; failed=$((failed + 1)); }
check() { local what=$1; shift; if "$@"; then ok "$what"; else fail "$what"; fi; }

if [ $install = 1 ]; then
    [ "$(id -u)" = 0 ] || { echo "$0: --install needs root" >&2; exit 2; }
    if DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" > "$scratch/apt.log" 2>&1; then
        ok "apt-get installed the package with its dependencies"
    else
        fail "apt-get could not install the package"; sed 's/^/    /' "$scratch/apt.log"
    fi
    root=
else
    root=$scratch/root
    check "dpkg-deb unpacked the package" dpkg-deb -x "$deb" "$root"
fi

# Metadata.
check "the package is called tidvarn" [ "$(dpkg-deb -f "$deb" Package)" = tidvarn ]
check "it depends on the SVG image plugin that the title bar icons need" \
    grep -qw libqt5svg5 <<< "$(dpkg-deb -f "$deb" Depends)"

# Nothing but the program and its data: no tests, benchmarks, stand-ins,
# headers or static libraries.
stray=$(dpkg-deb -c "$deb" | awk '{ print $NF }' | grep -E 'tst_|bench|stand-?in|screenshots|/include/|\.a$' || true)
check "no tests, benchmarks, stand-ins or build leftovers in the package${stray:+: $stray}" [ -z "$stray" ]

# The program.
bin=$root/usr/bin/tidvarn
check "usr/bin/tidvarn is an executable" [ -f "$bin" -a -x "$bin" ]
# The window and apps programs, out of the PATH, where tidvarn looks for them.
window=$root/usr/libexec/tidvarn/tidvarn-window
check "usr/libexec/tidvarn/tidvarn-window is an executable" [ -f "$window" -a -x "$window" ]
apps=$root/usr/libexec/tidvarn/tidvarn-apps
check "usr/libexec/tidvarn/tidvarn-apps is an executable" [ -f "$apps" -a -x "$apps" ]
cli=$root/usr/libexec/tidvarn/tidvarn-cli
check "usr/libexec/tidvarn/tidvarn-cli is an executable" [ -f "$cli" -a -x "$cli" ]
missing_libs=$(ldd "$bin" "$window" "$apps" "$cli" 2>&1 | grep 'not found' || true)
check "all their libraries are found${missing_libs:+: $missing_libs}" [ -z "$missing_libs" ]
# tidvarn only picks the program and execs it; the commands start like a
# small tool, on QtCore.
bin_libs=$(ldd "$bin" 2>&1 | grep -oE '^\s*lib[^ ]*' | grep -vx '\s*libc\.so\.6' | xargs || true)
check "tidvarn links the C library alone${bin_libs:+: $bin_libs}" [ -z "$bin_libs" ]
gui_libs=$(ldd "$cli" 2>&1 | grep -oE 'lib(Qt5(Gui|Widgets)|dtk)[^ ]*' | xargs || true)
check "tidvarn-cli links no GUI, widget or DTK library${gui_libs:+: $gui_libs}" [ -z "$gui_libs" ]
# The commands need no display and no session bus.
bare() { env -i HOME="$scratch/home" PATH=/usr/bin:/bin LC_ALL=C.UTF-8 "$bin" "$@" 2>&1; }
mkdir -p "$scratch/home"
check "'tidvarn --version' prints 'tidvarn 1.0.0' without a display or bus" \
    [ "$(bare --version)" = "tidvarn 1.0.0" ]
check "'tidvarn clean --list' lists the four categories without a display or bus" \
    [ "$(bare clean --list | cut -f1 | xargs)" = "cache log browser trash" ]
json=$(bare clean --preview --json browser)
check "'tidvarn clean --preview --json browser' on an empty home prints a JSON document with the total 0" \
    grep -q '^    "totalBytes": 0$' <<< "$json"
bare clean --bogus >/dev/null; rc=$?
check "a bad command line ends with 2 (it ended with $rc)" [ $rc = 2 ]

# The font folder is fixed at build time; a package must not point into the
# tree it was built in.
fontpath=$(strings -el "$window" | grep 'PingFang-SC-Regular.otf' | head -n 1)
check "it looks for the PingFang fonts in /usr/share/tidvarn/fonts (${fontpath:-no font path found})" \
    [ "$fontpath" = /usr/share/tidvarn/fonts/PingFang-SC-Regular.otf ]

# Entries: valid by desktop-file-validate (hints are fine), with the right Exec.
valid_entry() {
    local out
    out=$(desktop-file-validate "$1" 2>&1) || { echo "$out" | sed 's/^/    /'; return 1; }
    if echo "$out" | grep -qE ': (error|warning):'; then echo "$out" | sed 's/^/    /'; return 1; fi
}
key() { sed -n "s/^$2=//p" "$1" | head -n 1; }

desktop=$root/usr/share/applications/tidvarn.desktop
check "usr/share/applications/tidvarn.desktop validates" valid_entry "$desktop"
launcher_exec=$(key "$desktop" Exec)
# A second start shows the running instance through its bus service only
# when given an argument, so the launcher passes one.
check "the launcher runs tidvarn with an argument (Exec=$launcher_exec)" \
    bash -c '[ "$1" = tidvarn ] && [ $# -ge 2 ]' _ $launcher_exec
check "the launcher's Icon is tidvarn" [ "$(key "$desktop" Icon)" = tidvarn ]
check "the launcher has TryExec=tidvarn" [ "$(key "$desktop" TryExec)" = tidvarn ]

autostart=$root/etc/xdg/autostart/tidvarn-autostart.desktop
check "etc/xdg/autostart/tidvarn-autostart.desktop validates" valid_entry "$autostart"
autostart_exec=$(key "$autostart" Exec)
check "the autostart entry runs 'tidvarn autostart' (Exec=$autostart_exec)" [ "$autostart_exec" = "tidvarn autostart" ]
# The entry is a configuration file that stays after removal; it must then
# start nothing.
check "the autostart entry has TryExec=tidvarn" [ "$(key "$autostart" TryExec)" = tidvarn ]

# Icons in the hicolor theme under the name the entries use.
svg=$root/usr/share/icons/hicolor/scalable/apps/tidvarn.svg
check "the scalable icon is an SVG image" grep -qs '<svg' "$svg"
png=$root/usr/share/icons/hicolor/256x256/apps/tidvarn.png
png_head=$(od -An -tx1 -N24 "$png" 2>/dev/null | tr -d ' \n')
# PNG signature, IHDR chunk, width 256, height 256.
check "the 256x256 icon is a 256x256 PNG image" \
    [ "$png_head" = 89504e470d0a1a0a0000000d494844520000010000000100 ]

check "the manual page is there" [ -f "$root/usr/share/man/man1/tidvarn.1.gz" ]
metainfo=$root/usr/share/metainfo/com.tarvoni.tidvarn.metainfo.xml
check "the AppStream metadata is in usr/share/metainfo" [ -f "$metainfo" ]
# Without network: the addresses in it are not fetched.
valid_metainfo() {
    local out
    out=$(appstreamcli validate --no-net "$1" 2>&1) || { echo "$out" | sed 's/^/    /'; return 1; }
}
if command -v appstreamcli >/dev/null; then
    check "the AppStream metadata validates" valid_metainfo "$metainfo"
fi
check "the copyright file is there" grep -qs 'GPL-3' "$root/usr/share/doc/tidvarn/copyright"

# Run the installed program.
if [ -x "$bin" ] && [ -n "$launcher_exec" ] && [ -n "$autostart_exec" ]; then
    : > "$scratch/results"
    "$here/run-test.sh" --display --session-bus -- \
        "$here/check-package.sh" --run-inside "$(dirname "$bin")" "$scratch/results" "$autostart" "$desktop" \
        > "$scratch/run.log" 2>&1
    if ! grep -q . "$scratch/results"; then
        fail "the program could not be run"; sed 's/^/    /' "$scratch/run.log"
    fi
    while IFS= read -r line; do
        case "$line" in
            ok:*) ok "${line#ok: }" ;;
            FAIL:*) fail "${line#FAIL: }" ;;
            *) echo "$line" ;;
        esac
    done < "$scratch/results"
fi

echo "$passed passed, $failed failed"
[ $failed = 0 ]
