#!/usr/bin/env bash
# Installs what is missing, builds the two programs, and starts Quillo in this folder
# (spoofs.txt is read from here).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
quillo_install_packages "${quillo_run_packages[@]}"
# A fresh build/ leaves the tests out (test.sh turns them on); an existing one keeps its setting.
if [ -f build/CMakeCache.txt ]; then tests=keep; else tests=off; fi
quillo_build "$tests" quillo quillo-browser
exec ./build/bin/quillo "$@"
