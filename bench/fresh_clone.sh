#!/usr/bin/env bash
# Fresh clone to first window: clones this repository's HEAD into a scratch folder and measures
# `./run.sh` there, from its start to Quillo's main window mapped on an Xvfb display (the
# packages are already installed; the build is from nothing).
#   bench/fresh_clone.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source bench/xvfb.sh
quillo_install_packages "${quillo_test_packages[@]}"
runs=${1:-1}

# window_wait starts a program and reports when its first window is mapped.
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release "${quillo_test_options[@]}" >/dev/null
cmake --build build-release -j "$(nproc)" --target window_wait >/dev/null
window_wait=$PWD/build-release/bin/window_wait

scratch=$(mktemp -d)
display_file=$scratch/display
quillo_start_xvfb "$display_file"
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$scratch"' EXIT

echo "fresh clone of $(git rev-parse --short HEAD) to first window, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg):"
for run in $(seq "$runs"); do
    clone=$scratch/clone-$run
    git clone -q --no-local . "$clone"
    # `times` gives the processor time of everything run.sh ran (the build included), which a
    # busy machine does not inflate as it does the wall-clock time.
    out=$(cd "$clone" && "$window_wait" --wait=1800 ./run.sh 2>"$scratch/run.log" | tail -1; times)
    seconds=$(head -1 <<<"$out" | awk '{printf "%.1f", $1 / 1000}')
    [ -n "$seconds" ] || { cat "$scratch/run.log" >&2; echo "no window appeared" >&2; exit 1; }
    cpu=$(tail -1 <<<"$out" | awk '{print $1 " user, " $2 " system"}')
    echo "run $run: $seconds s to the first window; processor time $cpu"
    rm -rf "$clone"
done
