#!/usr/bin/env bash
# After the tests' build, ./run.sh starts a quillo without the hooks the tests steer Quillo by:
# runs `./run.sh --version` (which configures and builds the product as it always does), takes
# the folder of the quillo it started from the helper path that quillo printed, and finds none
# of the hooks' symbols in its two programs, while the tests' own quillo has every one.
#   run_sh_product_test.sh SOURCE_DIR TESTS_QUILLO
set -euo pipefail
source_dir=$1
tests_quillo=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
# The hooks' functions that are compiled out of line into quillo, and setLockWait, which is
# inline today and must not appear either.
hooks=(setSaveStepObserver setMessageSink setBrowserHelper replaceLists)
pattern="$(IFS='|'; echo "${hooks[*]}")|setLockWait"

# The control: the same names are found in a build that has the hooks.
symbols=$(nm -C "$tests_quillo")
for hook in "${hooks[@]}"; do
    grep -q "$hook" <<<"$symbols" || fail "the tests' quillo has no $hook: the names are stale"
done

log=$(mktemp)
trap 'rm -f "$log"' EXIT
out=$("$source_dir/run.sh" --version 2>"$log") || { cat "$log" >&2; fail "./run.sh --version"; }
helper=$(sed -n 's/^browser helper: //p' <<<"$out")
[ -n "$helper" ] || fail "./run.sh --version printed no helper: $out"
bin=$(dirname "$helper")
for program in quillo quillo-browser; do
    symbols=$(nm -C "$bin/$program") || fail "nm $bin/$program"
    # A program nm reads the symbols of (one without would pass this test for nothing).
    grep -q ' main$' <<<"$symbols" || fail "nm finds no main in $bin/$program"
    found=$(grep -E "$pattern" <<<"$symbols" || true)
    [ -z "$found" ] || fail "$bin/$program, which ./run.sh built, has test hooks:
$found"
done
echo "./run.sh starts $bin/quillo, which has none of the test hooks"
