#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, installs it on this machine with apt-get,
# checks the installed quillo, then removes it again and checks that nothing of it is left.
# This touches the machine's own package database: run it as root, on a machine you may change.
#   scripts/install_package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
quillo_install_packages "${quillo_run_packages[@]}" dpkg-dev lintian
[ "$(id -u)" -eq 0 ] || { echo "run as root: it installs and removes the package" >&2; exit 2; }
fail() { echo "FAIL: $*" >&2; exit 1; }

deb=$(scripts/package.sh | tail -n 1)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-package/CMakeCache.txt)

echo "== lintian $deb"
lintian --fail-on error "$deb"

apt=(apt-get -o DPkg::Lock::Timeout=300)
dpkg-query -W quillo >/dev/null 2>&1 && fail "a quillo package is installed already"
echo "== apt-get install $deb"
DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y "$deb"
files=$(dpkg -L quillo)
out=$(cd / && quillo --version)
echo "$out"
[ "$out" = "quillo $version
browser helper: /usr/libexec/quillo/quillo-browser" ] || fail "installed quillo --version"
desktop-file-validate /usr/share/applications/quillo.desktop
[ -f /usr/share/icons/hicolor/scalable/apps/quillo.svg ] || fail "no icon"
man -w quillo >/dev/null || fail "man quillo finds no page"

echo "== apt-get remove --purge quillo"
DEBIAN_FRONTEND=noninteractive "${apt[@]}" remove --purge -y quillo
dpkg-query -W quillo >/dev/null 2>&1 && fail "quillo is still known to dpkg"
left=$(while read -r f; do [ -f "$f" ] && echo "$f"; done <<<"$files" || true)
[ -z "$left" ] || fail "left behind: $left"
echo "installed, checked and removed cleanly"
