#!/usr/bin/env bash
# Builds quillo and its helper without the tests, in build-package/, and makes the Debian
# package there: build-package/quillo_<version>_amd64.deb. The build has none of the hooks the
# tests steer Quillo by (a build with them refuses to be packed).
#   scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
quillo_install_packages "${quillo_run_packages[@]}" dpkg-dev
quillo_build build-package -DQUILLO_BUILD_TESTS=OFF -DQUILLO_TEST_HOOKS=OFF \
    quillo quillo-browser desktop_files
(cd build-package && cpack -G DEB >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-package/CMakeCache.txt)
echo "$PWD/build-package/quillo_${version}_amd64.deb"
