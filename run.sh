#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quillo in this folder (spoofs.txt is read from here).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
quillo_install_packages "${quillo_packages[@]}"
quillo_build
exec ./build/bin/quillo
