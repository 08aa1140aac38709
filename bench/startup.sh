#!/usr/bin/env bash
# The start-up rows of bench/run.sh on their own: process start to the main window mapped on
# an Xvfb display (empty catalogue), median of RUNS fresh processes each, for Quillo and its
# two plain-Qt peers, measured in turns so that a busy moment falls on all three alike.
#   bench/startup.sh [RUNS] [--medians]   (--medians: one line, "<quillo> <controls> <bare>" ms)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source bench/xvfb.sh
quillo_install_packages "${quillo_test_packages[@]}"
runs=${1:-15}
only_medians=${2:-}
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release "${quillo_test_options[@]}" >/dev/null
cmake --build build-release -j "$(nproc)" --target quillo quillo-browser minimal_window \
    window_wait >/dev/null
bin=$PWD/build-release/bin

scratch=$(mktemp -d)
quillo_start_xvfb "$scratch/display"
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$scratch"' EXIT
: >"$scratch/spoofs.txt"
cd "$scratch"

median() { sort -g | awk '{v[NR]=$1} END {if (NR % 2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
: >quillo.ms
: >controls.ms
: >bare.ms
for _ in $(seq "$runs"); do
    "$bin/window_wait" "$bin/quillo" >>quillo.ms 2>/dev/null
    "$bin/window_wait" "$bin/minimal_window" controls >>controls.ms 2>/dev/null
    "$bin/window_wait" "$bin/minimal_window" >>bare.ms 2>/dev/null
done
q=$(median <quillo.ms)
c=$(median <controls.ms)
b=$(median <bare.ms)
if [ "$only_medians" = --medians ]; then
    echo "$q $c $b"
    exit 0
fi
echo "start-up to window shown, median of $runs, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-34s %8.1f ms  %.2f x same controls (goal <= 1.05 x)\n' quillo "$q" "$(awk -v a="$q" -v b="$c" 'BEGIN {print a / b}')"
printf '%-34s %8.1f ms\n' "peer: same controls, plain Qt" "$c"
printf '%-34s %8.1f ms  (quillo %.2f x)\n' "peer: bare window" "$b" "$(awk -v a="$q" -v b="$b" 'BEGIN {print a / b}')"
