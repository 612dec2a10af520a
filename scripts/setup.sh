#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that building, running and testing need, and
# only those that are missing. Uses sudo when not run as root. Packages named
# as arguments are installed on top.
set -euo pipefail

packages=(
    cmake make g++ pkg-config
    qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools libqt5svg5-dev
    libdtkcore-dev libdtkgui-dev libdtkwidget-dev libx11-dev libfontconfig-dev
    xvfb xauth x11-utils dbus imagemagick fonts-noto-cjk
    appstream desktop-file-utils libxml2-utils clang-format
    # The Uninstaller on PackageKit; polkitd also brings pkttyagent, the text
    # agent of `tidvarn apps --remove`.
    libpackagekitqt5-dev packagekit packagekit-tools polkitd
)
# Extra packages for one task, e.g. the Debian packaging tools for `make deb`.
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=
[ "$(id -u)" -ne 0 ] && sudo=sudo
# Another apt run (an upgrade, a second setup) may hold the package manager's
# locks: wait for it, up to APT_LOCK_TIMEOUT seconds, instead of failing.
lock_timeout=${APT_LOCK_TIMEOUT:-600}
apt_get() {
    # C messages, so that a lock failure can be recognised below.
    $sudo env LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
        apt-get -q -o DPkg::Lock::Timeout="$lock_timeout" "$@"
}
# apt-get waits for dpkg's lock by itself, but "update" takes the package
# lists' lock without waiting; retry it while that lock is taken.
deadline=$((SECONDS + lock_timeout))
until output=$(apt_get update 2>&1); do
    if ! grep -q 'Could not get lock' <<< "$output" || [ $SECONDS -ge $deadline ]; then
        echo "$output" >&2
        exit 1
    fi
    echo "Waiting for another apt run to release the package lists..."
    sleep 3
done
echo "$output"
# Only missing packages are named, so --no-upgrade leaves installed ones as
# they are.
apt_get install -y --no-install-recommends --no-upgrade "${missing[@]}"
