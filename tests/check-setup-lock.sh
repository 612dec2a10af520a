#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that scripts/setup.sh waits for another apt run instead of failing:
#   tests/check-setup-lock.sh [SECONDS]
# Root only, and not part of the test suite: it takes the machine's real apt
# locks for a few seconds and runs a real "apt-get update". It installs and
# upgrades nothing: setup.sh is made to believe that one installed package
# ("dbus") is missing, and installs missing packages with --no-upgrade.
#   1. The package lists' lock is held: "apt-get update" must wait for it.
#   2. dpkg's front-end lock is held: "apt-get install" must wait for it.
# Each lock is taken with fcntl(), as apt itself takes it (flock(1) takes a
# different kind of lock that apt would not see).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
hold=${1:-8}
package=dbus
[ "$(id -u)" = 0 ] || { echo "$0: needs root (it takes apt's locks)" >&2; exit 2; }
command -v python3 >/dev/null || { echo "$0: needs python3" >&2; exit 2; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tidvarn-setup-lock.XXXXXX")
holder=
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$scratch"' EXIT

# dpkg-query that reports the package as not installed.
mkdir "$scratch/bin"
cat > "$scratch/bin/dpkg-query" <<EOF
#!/bin/bash
[ "\${*: -1}" = "$package" ] && { echo -n 'unknown ok not-installed'; exit 0; }
exec /usr/bin/dpkg-query "\$@"
EOF
chmod +x "$scratch/bin/dpkg-query"

# Holds LOCKFILE for SECONDS; prints "held" once it has it.
cat > "$scratch/hold.py" <<'EOF'
import fcntl, sys, time
with open(sys.argv[1], 'r+') as lock:
    fcntl.lockf(lock, fcntl.LOCK_EX)
    print('held', flush=True)
    time.sleep(float(sys.argv[2]))
EOF

passed=0 failed=0
ok() { echo "ok: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1"; failed=$((failed + 1)); }

before=$(dpkg-query -W -f='${Version}' "$package")
for lock in /var/lib/apt/lists/lock /var/lib/dpkg/lock-frontend; do
    exec {out}< <(exec python3 "$scratch/hold.py" "$lock" "$hold")
    holder=$!
    read -r -t 10 line <&"$out"
    [ "${line:-}" = held ] || { fail "could not take $lock"; continue; }
    start=$SECONDS
    PATH="$scratch/bin:$PATH" APT_LOCK_TIMEOUT=120 "$here/../scripts/setup.sh" > "$scratch/setup.log" 2>&1
    rc=$? took=$((SECONDS - start))
    wait "$holder" 2>/dev/null; holder=
    if [ $rc = 0 ] && [ $took -ge $((hold - 2)) ]; then
        ok "setup.sh waited ${took} s for $lock held ${hold} s, then succeeded"
    else
        fail "setup.sh ended with $rc after ${took} s while $lock was held ${hold} s"
        sed 's/^/    /' "$scratch/setup.log"
    fi
done
after=$(dpkg-query -W -f='${Version}' "$package")
if [ "$before" = "$after" ]; then ok "$package stayed at $before"
else fail "$package changed from $before to $after"; fi

echo "$passed passed, $failed failed"
[ $failed = 0 ]
