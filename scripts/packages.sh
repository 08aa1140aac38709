# Sourced by run.sh and test.sh: installs the Debian packages Quillo needs when they are missing.

quillo_packages=(
    cmake g++ make pkg-config
    qt6-base-dev
    libwebkit2gtk-4.1-dev libgtk-3-dev
    libgtest-dev
    xvfb xauth libx11-dev libxtst-dev
    libgnutls28-dev  # the browser tests' loopback HTTPS server
)

quillo_missing_packages() {
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q 'install ok installed' || echo "$pkg"
    done
}

quillo_install_packages() {
    local missing
    missing=$(quillo_missing_packages "$@")
    [ -z "$missing" ] && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing: $(echo $missing)"
    "${sudo[@]}" apt-get update -qq
    # shellcheck disable=SC2086
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
}

quillo_build() {
    local type=${1:-RelWithDebInfo}
    cmake -S . -B build -DCMAKE_BUILD_TYPE="$type" >/dev/null
    cmake --build build -j "$(nproc)"
}
