#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The layer check passes on the tree as it is and catches an include planted
# up the layers, one row per kind of edge:
#   tests/check-layers-test.sh SOURCE_DIR
set -uo pipefail

top=${1:?usage: $0 SOURCE_DIR}
check=$top/scripts/check-layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
ok() { echo "ok: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1"; failed=$((failed + 1)); }

fresh_copy() {
    rm -rf "$work/tree" && mkdir "$work/tree"
    cp -r "$top"/{core,widgets,res,app,pages} "$work/tree/"
}

if "$check" "$top" >/dev/null; then ok "the tree passes"; else fail "the tree passes"; fi

# file that gets the include | line planted at its top
rows=(
    "core/system/sizeformat.cpp|#include \"widgets/imageview.h\""
    "core/junk/junkcleaner.h|#include \"app/shell/mainwindow.h\""
    "app/appcore/commandline.cpp|#include \"widgets/imageview.h\""
    "app/appcore/cleanstatistics.h|#include \"app/shell/mainwindow.h\""
    "widgets/imageview.cpp|#include \"app/services/stylemanager.h\""
    "app/services/stylemanager.cpp|#include \"pages/clean/cleanpage.h\""
    "pages/clean/cleanpage.cpp|#include \"app/shell/menupage.h\""
    "pages/home/homepage.cpp|#include \"app/shell/application.h\""
    "pages/startup/startupapp.cpp|#  include \"../../app/shell/traymenu.h\""
)
for row in "${rows[@]}"; do
    file=${row%%|*} line=${row#*|}
    fresh_copy
    sed -i "1i $line" "$work/tree/$file"
    out=$("$check" "$work/tree" 2>&1)
    if [ $? -eq 1 ] && grep -q "^$file:1: " <<<"$out"; then
        ok "caught in $file: $line"
    else
        fail "not caught in $file: $line"; echo "$out" | sed 's/^/    /'
    fi
done

# A form naming a widget of a higher layer is caught too.
fresh_copy
sed -i 's|<header>widgets/elidedlabel.h</header>|<header>app/shell/mainwindow.h</header>|' "$work/tree/pages/startup/startupapp.ui"
if ! "$check" "$work/tree" >/dev/null 2>&1; then ok "caught in a form"; else fail "not caught in a form"; fi

# The speed ball's way to the window is the one edge up that is allowed; the
# same include elsewhere in its folder is not.
fresh_copy
sed -i '1i #include "app/shell/mainwindow.h"' "$work/tree/pages/home/speedball.h"
if ! "$check" "$work/tree" >/dev/null 2>&1; then ok "the allowed edge is the speed ball's source only"; else fail "the allowed edge leaks to its header"; fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
