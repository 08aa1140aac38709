#!/usr/bin/env bash
# Installs what is missing, builds the two programs, and starts Quillo in this folder
# (spoofs.txt is read from here).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
quillo_install_packages "${quillo_run_packages[@]}"
# Always the product: build/ is configured without the tests and their hooks, whatever ran
# before (test.sh builds the tests in build-tests/).
quillo_build_product quillo quillo-browser
exec "./$quillo_product_dir/bin/quillo" "$@"
