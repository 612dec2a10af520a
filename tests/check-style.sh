#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the written-down style of the sources:
#   tests/check-style.sh SOURCE_DIR
# every C++ file is as clang-format (.clang-format) would write it, and every
# source file (C++, CMake, shell) carries the SPDX licence line at its top.
set -uo pipefail

top=${1:?usage: $0 SOURCE_DIR}
cd "$top" || exit 2
command -v clang-format >/dev/null || { echo "$0: clang-format is missing (scripts/setup.sh installs it)" >&2; exit 2; }

spdx='SPDX-License-Identifier: GPL-3.0-or-later'
folders=(app core pages widgets res tests bench fuzz stand-ins scripts)
failed=0

mapfile -t cpp < <(find "${folders[@]}" -path fuzz/corpus -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort)
if ! clang-format --dry-run -Werror "${cpp[@]}"; then
    echo "FAIL: the files above are not formatted; clang-format -i puts them right"
    failed=1
fi

mapfile -t sources < <({ printf '%s\n' "${cpp[@]}"; find . -name CMakeLists.txt -not -path './build*' -printf '%P\n';
                        find "${folders[@]}" -path fuzz/corpus -prune -o -type f -name '*.sh' -print; } | sort)
for file in "${sources[@]}"; do
    # A script's first line may be its interpreter.
    if ! head -n 2 "$file" | grep -qF "$spdx"; then
        echo "FAIL: $file has no '$spdx' line at its top"
        failed=1
    fi
done

[ "$failed" -eq 0 ] && echo "check-style: ${#cpp[@]} C++ files formatted, ${#sources[@]} source files licensed"
exit "$failed"
