#!/usr/bin/env bash
# Fuzzes each target with libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer.
#   bench/fuzz.sh [SECONDS_EACH] [TARGET...]
#   QUILLO_FUZZ_AT_ONCE=N bench/fuzz.sh ...    fuzzes N targets at a time (default 1)
# New inputs go to build-fuzz/corpus/<target>; a crash is saved as build-fuzz/crashes/<target>-*
# (copy it into tests/fuzz/corpus/<target>/ so that every ./test.sh replays it). An input that
# runs longer than a minute is a failure too (a hang).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
quillo_install_packages "${quillo_packages[@]}" clang-14 libclang-rt-14-dev

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(
    spoof_file_fuzz url_rules_fuzz referer_header_fuzz add_many_lines_fuzz
    command_words_fuzz check_report_fuzz junit_report_fuzz report_reading_fuzz
    check_comparison_fuzz check_answer_fuzz printable_text_fuzz
    sent_text_fuzz fetch_site_fuzz error_page_fuzz module_messages_fuzz
)
at_once=${QUILLO_FUZZ_AT_ONCE:-1}
build_jobs=$(nproc)
[ "$build_jobs" -le 8 ] || build_jobs=8

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DQUILLO_FUZZ=ON \
    "${quillo_test_options[@]}" \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined" \
    >/dev/null
cmake --build build-fuzz -j "$build_jobs" --target "${targets[@]}"

mkdir -p build-fuzz/crashes
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0

# Fuzzes one target and writes what came of it to build-fuzz/<target>.summary.
fuzz_target() {
    local target=$1 summary="build-fuzz/$1.summary"
    mkdir -p "build-fuzz/corpus/$target"
    echo "== $target: ${seconds}s" >"$summary"
    if ! "build-fuzz/bin/$target" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/crashes/$target-" \
        "build-fuzz/corpus/$target" "tests/fuzz/corpus/$target" 2>"build-fuzz/$target.log"; then
        echo "   FOUND A FAILURE: see build-fuzz/$target.log and build-fuzz/crashes/" >>"$summary"
    fi
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' \
        "build-fuzz/$target.log" | sed 's/^/   /' >>"$summary" || true
    grep -E 'cov: ' "build-fuzz/$target.log" | tail -1 | sed 's/^/   /' >>"$summary" || true
}

for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$at_once" ]; do wait -n || true; done
    fuzz_target "$target" &
done
wait

status=0
for target in "${targets[@]}"; do
    cat "build-fuzz/$target.summary"
    if grep -q 'FOUND A FAILURE' "build-fuzz/$target.summary"; then status=1; fi
done
exit $status
