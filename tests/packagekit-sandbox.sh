#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command against a real PackageKit with two throwaway packages:
#   packagekit-sandbox.sh [--backend NAME] [--apps N] -- COMMAND [ARGS...]
# In a private mount namespace, /usr and /var are overlays on a tmpfs, so
# what dpkg and PackageKit write there vanishes with the namespace. Inside,
# two packages are built and installed with dpkg:
#   tidvarn-sandbox-app    an application: a desktop entry, an icon, 64 KiB
#   tidvarn-sandbox-addon  depends on tidvarn-sandbox-app
# and, with --apps N, N more applications tidvarn-bench-app-1 … (for the
# benchmarks' listing rows).
# then a private system bus, polkitd and packagekitd (--backend, default apt)
# are started and COMMAND runs with DBUS_SYSTEM_BUS_ADDRESS set,
# TIDVARN_PK_SANDBOX=1, TIDVARN_PK_BACKEND the backend's name and
# TIDVARN_PK_DEBS the two package files (to install them again). The bus
# socket is reachable by every user, so a COMMAND may run a program as an
# ordinary user (setpriv) that polkit refuses.
# Afterwards the machine's /var/lib/dpkg/status must be unchanged, or the
# script fails.
# Without root or mount namespaces, COMMAND runs as it is, without
# TIDVARN_PK_SANDBOX, and the test is expected to skip.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
backend=apt
apps=0
inside=""
while [ $# -gt 0 ]; do
    case "$1" in
        --backend) backend=$2; shift ;;
        --apps) apps=$2; shift ;;
        --inside) inside=$2; shift ;;
        --) shift; break ;;
        *) echo "packagekit-sandbox.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
[ $# -gt 0 ] || { echo "packagekit-sandbox.sh: no command given" >&2; exit 2; }

# --- inside the namespace -------------------------------------------------
if [ -n "$inside" ]; then
    work=$inside
    mount -t tmpfs -o mode=0755 tmpfs "$work/layers"
    for top in usr var; do
        mkdir -p "$work/layers/$top-upper" "$work/layers/$top-work"
        mount -t overlay overlay \
            -o "lowerdir=/$top,upperdir=$work/layers/$top-upper,workdir=$work/layers/$top-work" "/$top"
    done

    # The two packages.
    pkg="$work/packages"
    app="$pkg/app"
    mkdir -p "$app/DEBIAN" "$app/usr/share/applications" "$app/usr/share/icons/hicolor/16x16/apps" \
        "$app/usr/lib/tidvarn-sandbox-app"
    cat > "$app/DEBIAN/control" <<EOF
Package: tidvarn-sandbox-app
Version: 1.0
Architecture: all
Maintainer: Tidvarn tests <tests@invalid>
Installed-Size: 72
Description: Throwaway application of the Tidvarn tests
EOF
    cat > "$app/usr/share/applications/tidvarn-sandbox-app.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Sandbox Notes
Name[zh_CN]=沙盒笔记
Comment=Throwaway application of the Tidvarn tests
Exec=/usr/lib/tidvarn-sandbox-app/run
Icon=tidvarn-sandbox-app
EOF
    # A 1x1 PNG.
    base64 -d > "$app/usr/share/icons/hicolor/16x16/apps/tidvarn-sandbox-app.png" <<EOF
iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==
EOF
    head -c 65536 /dev/zero > "$app/usr/lib/tidvarn-sandbox-app/data"
    printf '#!/bin/sh\nexit 0\n' > "$app/usr/lib/tidvarn-sandbox-app/run"
    chmod 755 "$app/usr/lib/tidvarn-sandbox-app/run"

    addon="$pkg/addon"
    mkdir -p "$addon/DEBIAN" "$addon/usr/lib/tidvarn-sandbox-app/addon"
    cat > "$addon/DEBIAN/control" <<EOF
Package: tidvarn-sandbox-addon
Version: 1.0
Architecture: all
Maintainer: Tidvarn tests <tests@invalid>
Installed-Size: 40
Depends: tidvarn-sandbox-app
Description: Throwaway add-on of the Tidvarn tests
EOF
    head -c 32768 /dev/zero > "$addon/usr/lib/tidvarn-sandbox-app/addon/data"

    for name in app addon; do
        dpkg-deb --root-owner-group --build "$pkg/$name" "$pkg/$name.deb" >/dev/null
    done
    dpkg -i "$pkg/app.deb" "$pkg/addon.deb" >/dev/null

    for i in $(seq 1 "$apps"); do
        name=tidvarn-bench-app-$i
        mkdir -p "$pkg/$name/DEBIAN" "$pkg/$name/usr/share/applications"
        printf 'Package: %s\nVersion: 1.0\nArchitecture: all\nMaintainer: Tidvarn tests <tests@invalid>\nDescription: Throwaway application of the Tidvarn benchmarks\n' \
            "$name" > "$pkg/$name/DEBIAN/control"
        printf '[Desktop Entry]\nType=Application\nName=Bench %s\nExec=/bin/true\nIcon=%s\n' "$i" "$name" \
            > "$pkg/$name/usr/share/applications/$name.desktop"
        dpkg-deb --root-owner-group --build "$pkg/$name" "$pkg/$name.deb" >/dev/null
    done
    if [ "$apps" -gt 0 ]; then
        dpkg -i "$pkg"/tidvarn-bench-app-*.deb >/dev/null
    fi

    # Bus, polkit and PackageKit. polkitd drops to its own user, so the
    # socket's folder is open to all.
    mkdir -p "$work/bus"
    chmod 755 "$work/bus"
    out=$(dbus-daemon --config-file="$here/system-bus.conf" --address="unix:path=$work/bus/system_bus_socket" \
        --fork --print-address=1 --print-pid=1)
    export DBUS_SYSTEM_BUS_ADDRESS=$(echo "$out" | sed -n 1p)
    pids=("$(echo "$out" | sed -n 2p)")
    stop() {
        for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
        for pid in "${pids[@]}"; do
            for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        done
    }
    trap stop EXIT
    /usr/lib/polkit-1/polkitd --no-debug >"$work/polkitd.log" 2>&1 &
    pids+=($!)
    /usr/libexec/packagekitd --keep-environment --disable-timer --backend="$backend" >"$work/packagekitd.log" 2>&1 &
    pids+=($!)
    owned() {
        dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
            "string:$1" 2>/dev/null | grep -q 'boolean true'
    }
    for name in org.freedesktop.PolicyKit1 org.freedesktop.PackageKit; do
        for _ in $(seq 1 100); do owned "$name" && break; sleep 0.1; done
        owned "$name" || {
            echo "packagekit-sandbox.sh: $name did not start" >&2
            cat "$work/polkitd.log" "$work/packagekitd.log" >&2
            exit 1
        }
    done

    # The packages themselves, for a test that installs them again.
    export TIDVARN_PK_SANDBOX=1 TIDVARN_PK_BACKEND=$backend TIDVARN_PK_DEBS="$pkg/app.deb $pkg/addon.deb"
    status=0
    "$@" || status=$?
    exit $status
fi

# --- outside --------------------------------------------------------------
if [ "$(id -u)" != 0 ] || ! unshare -m --propagation private true 2>/dev/null; then
    echo "packagekit-sandbox.sh: needs root and mount namespaces; running without PackageKit" >&2
    exec "$@"
fi

before=$(sha256sum /var/lib/dpkg/status)
# Outside every private folder: polkitd and an ordinary user reach the bus.
work=$(mktemp -d /tmp/tidvarn-pk.XXXXXX)
chmod 755 "$work"
mkdir "$work/layers"
status=0
unshare -m --propagation private -- "$0" --backend "$backend" --apps "$apps" --inside "$work" -- "$@" || status=$?
rm -rf "$work"
after=$(sha256sum /var/lib/dpkg/status)
if [ "$before" != "$after" ]; then
    echo "packagekit-sandbox.sh: the machine's dpkg database changed" >&2
    exit 1
fi
exit $status
