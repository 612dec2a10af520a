#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that every include points down the layers (docs/architecture.md):
#   scripts/check-layers.sh [SOURCE_DIR]
#   core 0 < app/appcore 1 < widgets, res 2 < app/services 3 < pages 4
#   < app/shell 5
# Each layer is a folder: the application core is the command line and what
# it shares with the window, the services what the pages use beside the
# core, the shell what puts the pages together. The speed ball brings back
# the main window through Application, the one edge up that the design names.
# Includes of files that are not in the tree (Qt, DTK, generated ui_*.h) are
# not ours to check. Prints every offending include; exits 1 if there is one.
set -uo pipefail

top=${1:-$(dirname "$0")/..}
cd "$top" || exit 2

allowed_up=(
    "pages/home/speedball.cpp app/shell/application.h"
    "pages/home/speedball.cpp app/shell/mainwindow.h"
)

layer_of() {
    case $1 in
        core/*) echo 0 ;;
        app/appcore/*) echo 1 ;;
        widgets/* | res/*) echo 2 ;;
        app/services/*) echo 3 ;;
        pages/*) echo 4 ;;
        app/shell/*) echo 5 ;;
        *) echo "" ;;
    esac
}

is_allowed() {
    local edge
    for edge in "${allowed_up[@]}"; do
        [ "$edge" = "$1 $2" ] && return 0
    done
    return 1
}

violations=0
while IFS= read -r source; do
    from=$(layer_of "$source")
    # C++ includes, and the headers that forms name for their custom widgets.
    while IFS=: read -r line text; do
        included=$(sed -E 's/.*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/; s/.*<header>([^<]+)<\/header>.*/\1/' <<<"$text")
        if [ -f "$included" ]; then
            target=$included
        elif [ -f "$(dirname "$source")/$included" ]; then
            target=$(realpath -m --relative-to=. "$(dirname "$source")/$included")
        else
            continue
        fi
        to=$(layer_of "$target")
        [ -n "$to" ] && [ "$to" -gt "$from" ] || continue
        is_allowed "$source" "$target" && continue
        echo "$source:$line: includes $target, a layer above it" >&2
        violations=$((violations + 1))
    done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"|<header>' "$source")
done < <(find core widgets res app pages -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.ui' \) | sort)

if [ "$violations" -gt 0 ]; then
    echo "check-layers: $violations include(s) point up the layers" >&2
    exit 1
fi
echo "check-layers: every include points down the layers"
