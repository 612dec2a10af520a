#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs inside a private mount namespace: lays empty folders over the system
# locations that a clean could reach, then runs the test.
set -euo pipefail
for folder in /var/log /var/crash /var/cache/apt/archives /var/cache/pacman/pkg; do
    [ -d "$folder" ] && mount -t tmpfs -o size=16m tmpfs "$folder"
done
exec "$@"
