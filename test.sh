#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
quillo_install_packages "${quillo_packages[@]}"
quillo_build
cd build
ctest --output-on-failure -j "$(nproc)" --timeout 300
