#!/usr/bin/env bash
# Builds Quillo in Release (build-release/) and prints one table of its speed figures: each the
# median of RUNS runs in fresh processes, with peak memory where it applies and the ratio to
# its peer measured in the same run. The machine is shared and noisy: read the ratios.
#   bench/run.sh [RUNS] [spoof|catalogue]
#     spoof: the spoof figures alone; catalogue: the load, save, close and Add Many figures
#     alone (no Chromium, no start-up, no browser helper)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
runs=${1:-7}
only=${2:-}
# Chromium is the peer of the spoof figures only; Quillo itself never needs it.
if [ "$only" = catalogue ]; then
    quillo_install_packages "${quillo_packages[@]}"
    targets=(ui_bench)
else
    # Playwright, quillo check's peer at CI scale, runs on Node.js (npm fetches it below).
    quillo_install_packages "${quillo_packages[@]}" chromium nodejs
    command -v npm >/dev/null || quillo_install_packages npm
    targets=(quillo quillo-browser ui_bench spoof_bench check_bench)
fi
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release "${quillo_test_options[@]}" >/dev/null
cmake --build build-release -j "$(nproc)" --target "${targets[@]}" >/dev/null
bin=build-release/bin

median() { sort -g | awk '{v[NR]=$1} END {if (NR % 2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }

# ui_bench prints "<figure> <ms> <peak KiB>": the medians of both columns.
ui_figure() {
    local out
    out=$(for _ in $(seq "$runs"); do "$bin/ui_bench" "$@" 2>/dev/null; done)
    echo "$(awk '{print $2}' <<<"$out" | median) $(awk '{print $3}' <<<"$out" | median)"
}

echo "Measuring ($runs runs each)..." >&2
if [ "$only" != spoof ]; then
read -r empty_ms empty_kib < <(ui_figure empty 0)
declare -A load_ms load_kib
for n in 1000 10000 100000; do read -r load_ms[$n] load_kib[$n] < <(ui_figure load $n); done
read -r save_ms save_kib < <(ui_figure save 100000)
read -r close_ms close_kib < <(ui_figure close 100000)
read -r addmany_ms addmany_kib < <(ui_figure addmany 10000)
fi
if [ -z "$only" ]; then
# Start-up: bench/startup.sh measures it, Quillo and its two plain-Qt peers in turns.
read -r quillo_start controls_start minimal_start < <(bench/startup.sh "$runs" --medians)
fi

if [ "$only" != catalogue ]; then
# Spoofs: "Spoof" pressed to the request arriving at a loopback server (spoof_bench starts its
# own display and server).
spoof_figure() { "$bin/spoof_bench" "$1" "$runs" 2>/dev/null | awk -v f="$2" '$1 == f {print $2}' | median; }
cold_ms=$(spoof_figure quillo-cold spoof-cold)
warm_ms=$(spoof_figure quillo-warm spoof-warm)
# The first spoof of a run, pressed 1.5 s after the entry was chosen; five spoofs pressed
# 300 ms apart (the median of all); the main window's longest event stall in a cold spoof.
chosen_ms=$(spoof_figure quillo-chosen spoof-chosen)
burst_ms=$(spoof_figure quillo-burst spoof-burst)
stall_ms=$(spoof_figure quillo-stall spoof-stall)
# The Add dialog's first paint, pressed with no spoof under way and right after a cold spoof.
add_out=$("$bin/spoof_bench" add-after-spoof "$runs" 2>/dev/null)
add_alone_ms=$(awk '$1 == "add-alone" {print $2}' <<<"$add_out" | median)
add_after_ms=$(awk '$1 == "add-after-spoof" {print $2}' <<<"$add_out" | median)
# A helper started ahead of need, idle with its spares: its PSS with its web processes, and
# how long it stays once its last window is closed (its idle minute); the peer is Chromium
# with one window on a blank page.
idle_out=$("$bin/spoof_bench" helper-idle "$runs" 2>/dev/null)
idle_mb=$(awk '$1 == "helper-pss" {print $2}' <<<"$idle_out" | median)
idle_gone_s=$(awk '$1 == "helper-gone" {print $2}' <<<"$idle_out" | median)
chromium_mb=$("$bin/spoof_bench" chromium-idle "$runs" 2>/dev/null | awk '$1 == "chromium-pss" {print $2}' | median)
chromium_ms=$(spoof_figure chromium-cold chromium-cold)
# The commands: `quillo open` with a helper running, to its request at the server; `quillo
# check` of 20 loopback entries (2 jobs, screenshots), start to end, against 20 runs of
# `chromium --headless --screenshot` of the same pages in the same run (at most 3 runs: each
# takes a minute or two).
open_ms=$(spoof_figure open-warm open-warm)
check_out=$("$bin/spoof_bench" check-20 "$(( runs < 3 ? runs : 3 ))" 2>/dev/null)
check_ms=$(awk '$1 == "check-20" {print $2}' <<<"$check_out" | median)
shots_ms=$(awk '$1 == "chromium-screenshots-20" {print $2}' <<<"$check_out" | median)
# `quillo check` of 50 and 200 busy pages (a screenshot of about 1 MB each): Quillo's own peak
# memory, above the same program printing its help (one run: 200 entries take a minute or two).
memory_out=$("$bin/spoof_bench" check-memory 1 2>/dev/null)
check_empty_kib=$(awk '$1 == "check-empty-kib" {print $2}' <<<"$memory_out" | median)
check50_kib=$(awk '$1 == "check-50-kib" {print $2}' <<<"$memory_out" | median)
check200_kib=$(awk '$1 == "check-200-kib" {print $2}' <<<"$memory_out" | median)
# The same 20 entries with --compare (each loaded with and without its referrer), in turns with
# plain runs; and the busy pages' peak memory with --compare.
compare_out=$("$bin/spoof_bench" check-compare-20 "$(( runs < 3 ? runs : 3 ))" 2>/dev/null)
plain20_ms=$(awk '$1 == "check-20" {print $2}' <<<"$compare_out" | median)
compare20_ms=$(awk '$1 == "check-compare-20" {print $2}' <<<"$compare_out" | median)
# The journey's quiet time on plain entries (no page moves on): --settle 0 against the default,
# in turns; and --har against without it.
settle_out=$("$bin/spoof_bench" check-settle-20 "$(( runs < 3 ? runs : 3 ))" 2>/dev/null)
settle0_ms=$(awk '$1 == "check-20-settle-0" {print $2}' <<<"$settle_out" | median)
settled_ms=$(awk '$1 == "check-20" {print $2}' <<<"$settle_out" | median)
har_out=$("$bin/spoof_bench" check-har-20 "$(( runs < 3 ? runs : 3 ))" 2>/dev/null)
nohar_ms=$(awk '$1 == "check-20" {print $2}' <<<"$har_out" | median)
har_ms=$(awk '$1 == "check-har-20" {print $2}' <<<"$har_out" | median)
# quillo check as CI runs it (no display, no session bus) against Playwright 1.65 driving
# Debian's Chromium on the same loopback list, in turns; one entry and where its time goes; a
# list of 10,000 entries. playwright-core goes into a folder of its own in the build folder.
playwright=build-release/playwright
if [ ! -d "$playwright/node_modules/playwright-core" ]; then
    npm install --prefix "$playwright" --no-audit --no-fund --loglevel=error playwright-core@1.65 >&2 ||
        echo "(playwright-core could not be installed: its rows stay empty)" >&2
fi
export PLAYWRIGHT_CORE="$PWD/$playwright/node_modules/playwright-core"
export PLAYWRIGHT_CHECK="$PWD/bench/playwright_check.js"
scale_out=$("$bin/check_bench" against-playwright "$(( runs < 3 ? runs : 3 ))" 2>/dev/null || true)
scale() { awk -v f="$1" '$1 == f {print $2}' <<<"$scale_out" | median; }
q40_ms=$(scale quillo-40-2-settle-0); p40_ms=$(scale playwright-40-2-load)
q80_ms=$(scale quillo-80-8-settle-0); p80_ms=$(scale playwright-80-8-load)
q40j_ms=$(scale quillo-40-2); p40i_ms=$(scale playwright-40-2-networkidle)
one_out=$("$bin/check_bench" one-entry "$runs" 2>/dev/null)
one() { awk -v f="$1" '$1 == f {print $2}' <<<"$one_out" | median; }
long_out=$("$bin/check_bench" long-list 10000 2>/dev/null)
long() { awk -v f="$1" '$1 == f {print $2}' <<<"$long_out"; }
compare_memory_out=$("$bin/spoof_bench" check-compare-memory 1 2>/dev/null)
compare50_kib=$(awk '$1 == "check-compare-50-kib" {print $2}' <<<"$compare_memory_out" | median)
compare200_kib=$(awk '$1 == "check-compare-200-kib" {print $2}' <<<"$compare_memory_out" | median)
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
mb_above() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.1f MB", (a - b) / 1024}'; }

printf '\n%-34s %12s %16s %-26s %s\n' "figure" "median" "memory" "ratio to peer" "goal"
row() { printf '%-34s %9.1f ms %16s %-26s %s\n' "$@"; }
if [ "$only" != spoof ]; then
for n in 1000 10000 100000; do
    per=$(awk -v ms="${load_ms[$n]}" -v n="$n" 'BEGIN {printf "%.2f us/entry", ms * 1000 / n}')
    row "load and list, $n entries" "${load_ms[$n]}" "$(mb_above "${load_kib[$n]}" "$empty_kib")" \
        "$per" "$([ $n = 100000 ] && echo '<= 120 ms, <= 100 MB' || echo 'linear')"
done
row "save, 100000 entries (with flush)" "$save_ms" "" "" "<= 120 ms"
row "close, nothing changed, 100000" "$close_ms" "" "" "<= 30 ms"
row "Add Many, 10000 lines" "$addmany_ms" "" "" "<= 300 ms"
fi
if [ -z "$only" ]; then
row "start-up to window shown" "$quillo_start" "" "$(ratio "$quillo_start" "$controls_start") x same controls" "<= 1.05 x"
row "  (peer: same controls, plain Qt)" "$controls_start" "" "" ""
row "  (peer: bare window)" "$minimal_start" "" "$(ratio "$quillo_start" "$minimal_start") x bare window" ""
fi
if [ "$only" != catalogue ]; then
row "spoof, cold" "$cold_ms" "" "$(ratio "$cold_ms" "$chromium_ms") x cold Chromium" "<= 0.9 x"
row "spoof, warm" "$warm_ms" "" "$(ratio "$warm_ms" "$chromium_ms") x cold Chromium" "<= 0.25 x"
row "spoof, 1.5 s after the choice" "$chosen_ms" "" "$(ratio "$chosen_ms" "$chromium_ms") x cold Chromium" "<= 0.25 x"
row "5 spoofs 300 ms apart, median" "$burst_ms" "" "$(ratio "$burst_ms" "$chromium_ms") x cold Chromium" "<= 0.25 x"
row "longest window stall, cold spoof" "$stall_ms" "" "" "<= 50 ms"
row "Add dialog, right after a spoof" "$add_after_ms" "" "$(ratio "$add_after_ms" "$add_alone_ms") x without a spoof" "<= 1.2 x"
row "  (peer: Add dialog, no spoof)" "$add_alone_ms" "" "" ""
row "  (peer: cold Chromium)" "$chromium_ms" "" "" ""
row "quillo open, helper running" "$open_ms" "" "$(ratio "$open_ms" "$chromium_ms") x cold Chromium" "<= 0.1 x"
row "quillo check, 20 entries, 2 jobs" "$check_ms" "" "$(ratio "$check_ms" "$shots_ms") x 20 headless shots" "<= 0.5 x"
row "  (peer: 20 chromium --screenshot)" "$shots_ms" "" "" ""
# A figure of memory alone: its name, the memory, the ratio and the goal.
memory_row() { printf '%-34s %12s %16s %-26s %s\n' "$1" "" "$2" "$3" "$4"; }
memory_row "quillo check, 50 busy pages, peak" "$(mb_above "$check50_kib" "$check_empty_kib")" "" "<= 60 MB, flat"
memory_row "quillo check, 200 busy pages, peak" "$(mb_above "$check200_kib" "$check_empty_kib")" "" "<= 60 MB, flat"
row "quillo check --compare, 20, 2 jobs" "$compare20_ms" "" "$(ratio "$compare20_ms" "$plain20_ms") x quillo check" "<= 2.2 x"
row "  (peer: quillo check, same run)" "$plain20_ms" "" "" ""
row "quillo check, 20, default settle" "$settled_ms" "" "$(ratio "$settled_ms" "$settle0_ms") x --settle 0" "printed"
row "  (peer: --settle 0, same run)" "$settle0_ms" "" "" ""
row "quillo check --har, 20, 2 jobs" "$har_ms" "" "$(ratio "$har_ms" "$nohar_ms") x without --har" "<= 1.1 x"
row "  (peer: without --har, same run)" "$nohar_ms" "" "" ""
memory_row "check --compare, 50 busy, peak" "$(mb_above "$compare50_kib" "$check_empty_kib")" "" "flat"
memory_row "check --compare, 200 busy, peak" "$(mb_above "$compare200_kib" "$check_empty_kib")" "" "flat"
row "check --settle 0, 40 entries, 2 jobs" "$q40_ms" "" "$(ratio "$q40_ms" "$p40_ms") x Playwright load" "<= 0.5 x"
row "  (peer: Playwright, load)" "$p40_ms" "" "" ""
row "check --settle 0, 80 entries, 8 jobs" "$q80_ms" "" "$(ratio "$q80_ms" "$p80_ms") x Playwright load" "<= 0.5 x"
row "  (peer: Playwright, load)" "$p80_ms" "" "" ""
row "check, 40 entries, 2 jobs, journey" "$q40j_ms" "" "$(ratio "$q40j_ms" "$p40i_ms") x Playwright idle" "<= 0.6 x"
row "  (peer: Playwright, networkidle)" "$p40i_ms" "" "" ""
row "check, one entry, --jobs 1" "$(one one-total)" "" "entry $(one one-entry) ms, rest $(one one-rest) ms" "printed"
row "  each entry after it" "$(one next-entry)" "" "load $(one next-entry-load) ms, rest $(one next-entry-other) ms" "printed"
row "check, 1,000 entries" "$(long long-1000-ms)" "$(awk -v k="$(long long-1000-kib)" 'BEGIN {printf "%.1f MB", k / 1024}')" "$(long long-1000-us-per-entry | awk '{printf "%.1f ms/entry", $1 / 1000}')" ""
row "check, 10,000 entries" "$(long long-10000-ms)" "$(awk -v k="$(long long-10000-kib)" 'BEGIN {printf "%.1f MB", k / 1024}')" "$(long long-10000-us-per-entry | awk '{printf "%.1f ms/entry", $1 / 1000}')" "flat; linear"
printf '%-34s %12s %16s %-26s %s\n' "  descriptors, a tenth / 9 tenths" "" "" "$(long long-10000-fds-early) / $(long long-10000-fds-late)" "no growth"
printf '%-34s %12s %16s %-26s %s\n' "  processes, a tenth / 9 tenths" "" "" "$(long long-10000-processes-early) / $(long long-10000-processes-late)" "no growth"
memory_row "idle helper with spares (PSS)" "$idle_mb MB" "$(ratio "$idle_mb" "$chromium_mb") x idle Chromium" "<= 0.6 x"
memory_row "  (peer: Chromium, blank page)" "$chromium_mb MB" "" ""
printf '%-34s %9.1f s  %16s %-26s %s\n' "  gone after last window closed" "$idle_gone_s" "" "" "<= 60 s"
fi
[ "$only" = spoof ] && exit 0
echo "(empty program's peak memory: $(awk -v k="$empty_kib" 'BEGIN {printf "%.1f MB", k / 1024}'))"
