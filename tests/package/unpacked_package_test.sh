#!/usr/bin/env bash
# Builds the Debian package from the product's build folder (run.sh's), unpacks it into a
# scratch root with dpkg -x, and checks that the unpacked quillo finds its unpacked helper and
# prints its version, and that the desktop entry and AppStream data in the package pass their
# validators.
#   unpacked_package_test.sh SOURCE_DIR VERSION
set -euo pipefail
source "$1/scripts/packages.sh"
build=$1/$quillo_product_dir
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log") || {
    cat "$scratch/cpack.log"
    fail "cpack could not build the package"
}
deb="$scratch/out/quillo_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb; cpack made: $(ls "$scratch/out")"

root="$scratch/root"
dpkg -x "$deb" "$root"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libwebkit2gtk-4.1-0' <<<"$depends" || fail "Depends lacks WebKitGTK: $depends"
grep -q 'libqt6widgets6' <<<"$depends" || fail "Depends lacks Qt Widgets: $depends"

# A PATH and a working directory that both hold a decoy helper: neither may be used.
decoy="$scratch/decoy"
mkdir -p "$decoy"
printf '#!/bin/sh\nexit 0\n' >"$decoy/quillo-browser"
chmod +x "$decoy/quillo-browser"
out=$(cd "$decoy" && PATH="$decoy:$PATH" "$root/usr/bin/quillo" --version)
expected="quillo $version
browser helper: $root/usr/libexec/quillo/quillo-browser"
[ "$out" = "$expected" ] || fail "quillo --version printed:
$out
expected:
$expected"
[ -x "$root/usr/libexec/quillo/quillo-browser" ] || fail "the helper is not executable"
# The helper's module for WebKit's web processes, beside it (it tells each redirect's status).
nm -D --defined-only "$root/usr/libexec/quillo/web-process/libquillo-spoof-requests.so" |
    grep -q ' webkit_web_extension_initialize$' || fail "the helper's web-process module"
# Read whole first: grep -q would leave at its match, and a quillo still writing a longer help
# would meet a closed pipe.
help=$("$root/usr/bin/quillo" --help)
grep -q 'spoofs.txt' <<<"$help" || fail "quillo --help says nothing of spoofs.txt"

desktop-file-validate "$root/usr/share/applications/quillo.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.example.quillo.metainfo.xml" ||
    fail "AppStream data"
for icon in scalable/apps/quillo.svg 48x48/apps/quillo.png 256x256/apps/quillo.png; do
    [ -s "$root/usr/share/icons/hicolor/$icon" ] || fail "no icon $icon"
done
file "$root/usr/share/icons/hicolor/48x48/apps/quillo.png" | grep -q '48 x 48' || fail "48 px icon"
file "$root/usr/share/icons/hicolor/256x256/apps/quillo.png" | grep -q '256 x 256' ||
    fail "256 px icon"
manual="$root/usr/share/man/man1/quillo.1.gz"
warnings=$(LC_ALL=C.UTF-8 man --warnings -l "$manual" 2>&1 >/dev/null) || fail "manual page"
[ -z "$warnings" ] || fail "the manual page has roff warnings: $warnings"
# The package installs its helper under /usr, whatever prefix the build folder was configured
# with, and its manual page says so.
helper_dirs=$(zcat "$manual" | grep -o '/[a-z/]*libexec/quillo' | sort -u)
[ "$helper_dirs" = /usr/libexec/quillo ] || fail "the manual page names: $helper_dirs"
echo "package $deb: quillo $version finds $root/usr/libexec/quillo/quillo-browser"
