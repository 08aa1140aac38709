#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; exits non-zero on any failure.
#   ./test.sh             everything: the sanitizer pass, then every test
#   QUILLO_NO_SANITIZERS=1 ./test.sh   skips the sanitizer pass
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
quillo_install_packages "${quillo_test_packages[@]}"

# The tests of the labels core (the core and the fuzz corpus), ui (the widget tests) and browse
# (the browser tests) again under AddressSanitizer and UndefinedBehaviorSanitizer: Quillo's
# launcher and the helper's own code are built with them (the web processes are WebKit's, and
# stay as they are). tests_<label> builds every test program of that label.
if [ -z "${QUILLO_NO_SANITIZERS:-}" ]; then
    sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    # Line tables only (-g1): the reports keep their files and lines, and the build takes about
    # a third less time than with full debug information.
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
        -DCMAKE_CXX_FLAGS="$sanitize" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" "${quillo_test_options[@]}" \
        >/dev/null
    cmake --build build-asan -j "$(nproc)" --target tests_core tests_ui tests_browse
    ctest --test-dir build-asan --output-on-failure -j "$(nproc)" -L core
    # Qt and fontconfig keep caches until exit, which LeakSanitizer would report.
    ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan --output-on-failure -j "$(nproc)" \
        -L ui -E 'SpoofButton|unprivileged'
    # GTK, WebKit and fontconfig keep caches until exit, which LeakSanitizer would report.
    ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan --output-on-failure -j "$(nproc)" \
        --timeout 300 -L browse
fi

# The product as run.sh builds it (the package tests pack it, and one test checks that the
# quillo run.sh starts has no test hooks), then every test in build-tests/.
quillo_build_product quillo quillo-browser
quillo_build_tests
ctest --test-dir build-tests --output-on-failure -j "$(nproc)" --timeout 300
