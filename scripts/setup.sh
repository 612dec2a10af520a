#!/bin/bash
# Installs the Debian packages that building, running and testing need, and
# only those that are missing. Uses sudo when not run as root. Packages named
# as arguments are installed on top.
set -euo pipefail

packages=(
    cmake make g++ pkg-config
    qtbase5-dev qtbase5-dev-tools qttools5-dev-tools libqt5svg5-dev
    libdtkcore-dev libdtkgui-dev libdtkwidget-dev libx11-dev
    xvfb xauth x11-utils dbus imagemagick fonts-noto-cjk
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
$sudo apt-get update -q
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
