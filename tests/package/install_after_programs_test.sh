#!/usr/bin/env bash
# Builds only quillo and quillo-browser in the product's build folder, as run.sh does, with the
# files made for installing (icons, manual page's template, changelog) removed first, then runs
# `cmake --install` into a scratch prefix and checks what it installed. The removed files are
# made again at the end.
#   install_after_programs_test.sh SOURCE_DIR
set -euo pipefail
source "$1/scripts/packages.sh"
build=$1/$quillo_product_dir
scratch=$(mktemp -d)
restore() {
    cmake --build "$build" --target desktop_files >/dev/null || true
    rm -rf "$scratch"
}
trap restore EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
show_log() { cat "$scratch/$1.log" >&2; }

rm -rf "$build/dist/icons" "$build/dist/quillo.1.in" "$build/dist/changelog.gz"
cmake --build "$build" --target quillo quillo-browser >"$scratch/build.log" 2>&1 || {
    show_log build
    fail "building quillo and quillo-browser"
}
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 || {
    show_log install
    fail "cmake --install after building only quillo and quillo-browser"
}
for file in bin/quillo libexec/quillo/quillo-browser \
    libexec/quillo/web-process/libquillo-spoof-requests.so share/applications/quillo.desktop \
    share/icons/hicolor/scalable/apps/quillo.svg share/icons/hicolor/48x48/apps/quillo.png \
    share/icons/hicolor/256x256/apps/quillo.png share/man/man1/quillo.1.gz \
    share/doc/quillo/changelog.gz; do
    [ -s "$prefix/$file" ] || fail "not installed: $file"
done
# The manual page names the helper's folder under the prefix given.
# Read whole first: grep -q leaves at its match, and zcat would meet a closed pipe.
manual=$(zcat "$prefix/share/man/man1/quillo.1.gz")
grep -qF "$prefix/libexec/quillo" <<<"$manual" ||
    fail "the manual page does not name $prefix/libexec/quillo"
echo "installed into $prefix after building quillo and quillo-browser alone"
