#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from a clean copy of the sources, runs lintian on
# it and checks that it installs and runs:
#   scripts/build-deb.sh [BUILD_DIR]
# Everything lands in BUILD_DIR/deb/ (default build/deb/): the .deb, the
# .changes and .buildinfo files, lintian.txt and check.txt. The work tree
# itself gets no build files.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$top/build}")/deb
version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
src=$out/src/tidvarn-$version

# The sources: what git tracks or would track (ignored files such as build
# folders stay out); outside a git checkout, everything but the build folders.
list=$(mktemp)
trap 'rm -f "$list"' EXIT
if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$top" && git ls-files -z --cached --others --exclude-standard) > "$list"
else
    (cd "$top" && find . -path ./.git -prune -o -path './build*' -prune -o -path './obj-*' -prune \
        -o \( -type f -o -type l \) -printf '%P\0') > "$list"
fi
# Leave out our own output folder when it lies inside the tree, and files
# deleted but not yet committed.
rel=$(realpath -m --relative-to="$top" "$out")
rm -rf "$out"
mkdir -p "$src"
(cd "$top" && while IFS= read -r -d '' f; do
    case "$f" in "$rel"/*) continue ;; esac
    [ -e "$f" ] || [ -L "$f" ] && printf '%s\0' "$f"
done < "$list" | tar --null -T - -cf -) | tar -xf - -C "$src"

echo "Building tidvarn $version in $src"
(cd "$src" && dpkg-buildpackage -us -uc -b -jauto) > "$out/build.log" 2>&1 || {
    tail -n 40 "$out/build.log"
    echo "dpkg-buildpackage failed; the whole log is $out/build.log" >&2
    exit 1
}
mv "$out/src/"*.deb "$out/src/"*.changes "$out/src/"*.buildinfo "$out/"
deb=$out/tidvarn_${version}_${arch}.deb
echo "Package: $deb"

echo "lintian:"
lintian_rc=0
lintian --display-info --fail-on error "$out/tidvarn_${version}_${arch}.changes" > "$out/lintian.txt" 2>&1 || lintian_rc=$?
sed 's/^/  /' "$out/lintian.txt"
[ -s "$out/lintian.txt" ] || echo "  (nothing to report)"
[ $lintian_rc = 0 ] || { echo "lintian reported errors (exit $lintian_rc)" >&2; exit 1; }

echo "Package check:"
"$top/tests/check-package.sh" "$deb" 2>&1 | tee "$out/check.txt"
[ "${PIPESTATUS[0]}" = 0 ] || { echo "the package check failed" >&2; exit 1; }
echo "Package: $deb"
