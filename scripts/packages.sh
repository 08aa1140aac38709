#!/usr/bin/env bash
# The Debian 12 packages Quillo needs, and their installation when they are missing.
# Sourced by run.sh, test.sh and bench/run.sh; or run on its own:
#   scripts/packages.sh [run|test]     (default: test, which includes run)
# As root it runs apt-get, otherwise through sudo; with neither, it prints the apt-get line to
# run as root and exits with status 2. It waits up to 5 minutes for another apt to finish.

# What run.sh builds and starts: the two programs.
quillo_run_packages=(
    cmake g++ make pkg-config # the build
    qt6-base-dev              # quillo's windows
    libdbus-1-dev             # the helper's credentials on a private connection (under QtDBus)
    libwebkit2gtk-4.1-dev     # quillo-browser
    libgtk-3-dev              # quillo-browser's windows
    libpsl-dev                # quillo-browser: sites as WebKit tells them (public suffix list)
    libpng-dev                # quillo-browser: a check's pictures
    qt6-wayland               # quillo on a Wayland session (GNOME on Debian 12)
    xvfb                      # quillo check's own display where there is none
)
# What test.sh adds: the tests, the benchmarks and the package checks.
quillo_test_packages=(
    "${quillo_run_packages[@]}"
    libgtest-dev             # the tests
    # (xvfb, in the run packages, also gives the widget and browser tests their displays)
    libx11-dev libxtst-dev   # tests/support and bench/window_wait watch and drive those displays
    dpkg-dev                 # cpack -G DEB runs dpkg-shlibdeps
    desktop-file-utils       # the package test validates the desktop entry
    appstream                # ... and the AppStream data
    file man-db              # ... and checks the icons' sizes and the manual page
    weston                   # tests/wayland: both programs under a headless compositor
    libgnutls28-dev          # the browser tests' loopback HTTPS server
    dbus-daemon              # the browser tests' private session bus
    libglib2.0-bin           # gdbus: a call to the helper from another user's process
    curl                     # "Copy as curl": the copied command is run against a test server
)

# The name the other scripts used before the two lists were split.
quillo_packages=("${quillo_test_packages[@]}")

quillo_missing_packages() {
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q 'install ok installed' || echo "$pkg"
    done
}

quillo_install_packages() {
    local missing
    missing=$(quillo_missing_packages "$@" | tr '\n' ' ')
    missing=${missing% }
    [ -z "$missing" ] && return 0
    local apt=(apt-get -o DPkg::Lock::Timeout=300)
    local as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "Quillo needs these Debian packages. As root, run:" >&2
            echo "    ${apt[*]} install -y $missing" >&2
            exit 2
        fi
        as_root=(sudo)
    fi
    echo "Installing: $missing"
    "${as_root[@]}" "${apt[@]}" update -qq
    # shellcheck disable=SC2086
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq $missing
}

# What a build with the tests sets: the tests and benchmarks, and the hooks they steer Quillo
# by, which make a build that cannot be installed or packed. test.sh and the benchmarks use it;
# run.sh and scripts/package.sh never do.
quillo_test_options=(-DQUILLO_BUILD_TESTS=ON -DQUILLO_TEST_HOOKS=ON)
# The folder of the product, the two programs as a user runs and installs them.
quillo_product_dir=build

# Configures FOLDER with the given -D options, optimised with line tables only (-g1: a
# backtrace still names files and lines, and the build takes about a quarter less time than with
# full debug information), and builds the given targets, all of them when none is given.
#   quillo_build FOLDER [-DOPTION...] [TARGET...]
quillo_build() {
    local folder=$1 options=()
    shift
    while [ $# -gt 0 ] && [ "${1#-D}" != "$1" ]; do
        options+=("$1")
        shift
    done
    cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "${options[@]}" >/dev/null
    cmake --build "$folder" -j "$(nproc)" ${1:+--target} "$@"
}

# The product in build/, without the tests and their hooks whatever an earlier configure of that
# folder set (run.sh, and test.sh for the package tests).
#   quillo_build_product [TARGET...]
quillo_build_product() {
    quillo_build "$quillo_product_dir" -DQUILLO_BUILD_TESTS=OFF -DQUILLO_TEST_HOOKS=OFF "$@"
}

# Every test and benchmark, with the hooks, in build-tests/ (test.sh).
#   quillo_build_tests [TARGET...]
quillo_build_tests() {
    quillo_build build-tests "${quillo_test_options[@]}" "$@"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    case "${1:-test}" in
        run) quillo_install_packages "${quillo_run_packages[@]}" ;;
        test) quillo_install_packages "${quillo_test_packages[@]}" ;;
        *) echo "usage: $0 [run|test]" >&2; exit 64 ;;
    esac
fi
