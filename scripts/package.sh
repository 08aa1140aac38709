#!/usr/bin/env bash
# Builds quillo and its helper without the tests, in build-package/, and makes the Debian
# package there: build-package/quillo_<version>_amd64.deb. A build without the tests has none of
# the hooks the tests steer Quillo by.
#   scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
quillo_install_packages "${quillo_run_packages[@]}" dpkg-dev
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DQUILLO_BUILD_TESTS=OFF >/dev/null
cmake --build build-package -j "$(nproc)" --target quillo quillo-browser desktop_files
(cd build-package && cpack -G DEB >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-package/CMakeCache.txt)
echo "$PWD/build-package/quillo_${version}_amd64.deb"
