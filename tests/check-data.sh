#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the files that the package installs beside the program:
#   tests/check-data.sh SOURCE_DIR
# The launcher and autostart entries validate, start nothing once the program
# is gone (TryExec) and are named in English and Chinese; the AppStream
# metadata validates (without network: its addresses are not fetched) and has
# screenshots and an English and a Chinese summary.
set -uo pipefail

top=${1:?usage: $0 SOURCE_DIR}
passed=0 failed=0
ok() { echo "ok: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1"; failed=$((failed + 1)); }
check() { local what=$1; shift; if "$@"; then ok "$what"; else fail "$what"; fi; }
key() { sed -n "s/^$2=//p" "$1" | head -n 1; }

for tool in desktop-file-validate appstreamcli xmllint; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done

valid_entry() {
    local out
    out=$(desktop-file-validate "$1" 2>&1) || { echo "$out" | sed 's/^/    /'; return 1; }
    if echo "$out" | grep -qE ': (error|warning):'; then echo "$out" | sed 's/^/    /'; return 1; fi
}

for entry in "$top/data/tidvarn.desktop" "$top/data/tidvarn-autostart.desktop"; do
    name=$(basename "$entry")
    check "$name validates" valid_entry "$entry"
    check "$name has TryExec=tidvarn" [ "$(key "$entry" TryExec)" = tidvarn ]
    for field in Name Comment; do
        check "$name has an English $field" [ -n "$(key "$entry" "$field")" ]
        check "$name has a Chinese $field" [ -n "$(key "$entry" "$field\\[zh_CN\\]")" ]
    done
done

metainfo=$top/data/com.tarvoni.tidvarn.metainfo.xml
if out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1); then
    ok "the AppStream metadata validates"
else
    fail "the AppStream metadata does not validate"; echo "$out" | sed 's/^/    /'
fi
count() { xmllint --xpath "count($1)" "$metainfo"; }
check "it launches tidvarn.desktop" [ "$(xmllint --xpath 'string(/component/launchable)' "$metainfo")" = tidvarn.desktop ]
check "it has an English summary" [ "$(count '/component/summary[not(@xml:lang)]')" = 1 ]
check "it has a Chinese summary" [ "$(count '/component/summary[@xml:lang="zh_CN"]')" = 1 ]
check "it has screenshots" [ "$(count '/component/screenshots/screenshot/image')" -ge 1 ]
# Every screenshot it names is one of ours.
for image in $(xmllint --xpath '/component/screenshots/screenshot/image/text()' "$metainfo"); do
    check "screenshot ${image##*/} is in docs/screenshots" [ -f "$top/docs/screenshots/${image##*/}" ]
done

echo "$passed passed, $failed failed"
[ $failed = 0 ]
