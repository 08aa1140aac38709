#!/usr/bin/env bash
# Runs a test binary as an unprivileged user, so that permission bits apply (root ignores
# them). Without root it runs the binary as the current user.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
    exec "$@"
fi
export HOME=/tmp XDG_RUNTIME_DIR=
drop=(setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all)
if ! "${drop[@]}" test -x "$1"; then
    echo "skipped: $1 cannot be run by an unprivileged user (a folder on its path is closed)"
    exit 77
fi
exec setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all "$@"
