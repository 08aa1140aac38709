#!/usr/bin/env bash
# A build with the test hooks is never installed or packed: `cmake --install` and cpack of it
# fail with the message that says so, and leave no file behind.
#   hooks_build_refuses_install_test.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
message='has the hooks the tests steer it by'

if cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1; then
    fail "cmake --install of a build with the hooks succeeded"
fi
grep -q "$message" "$scratch/install.log" || { cat "$scratch/install.log" >&2; fail "no message"; }
[ ! -e "$scratch/prefix" ] || fail "cmake --install left: $(find "$scratch/prefix")"

if (cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1); then
    fail "cpack of a build with the hooks made a package"
fi
grep -q "$message" "$scratch/cpack.log" || { cat "$scratch/cpack.log" >&2; fail "no message"; }
debs=$(find "$scratch/out" -name '*.deb' 2>/dev/null || true)
[ -z "$debs" ] || fail "cpack left $debs"
echo "cmake --install and cpack of $build refuse"
