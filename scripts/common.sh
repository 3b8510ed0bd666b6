#!/usr/bin/env bash
# Shared by ./run and ./test: installs the Debian packages the build needs when they
# are missing, then configures and builds into build/.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"

# dpkg-dev and file: the Debian package's library dependencies are found with them.
PACKAGES=(
    cmake g++ make pkg-config
    qtbase5-dev qttools5-dev libqt5svg5-dev libqcustomplot-dev
    libsqlite3-dev zlib1g-dev libqpdf-dev libdeflate-dev nlohmann-json3-dev libbenchmark-dev
    fonts-urw-base35 fonts-symbola fonts-wqy-microhei xvfb xauth sqlite3 poppler-utils qpdf
    dpkg-dev file
)

install_missing_packages() {
    local missing=()
    for pkg in "${PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return
    fi
    echo "Installing: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Builds the targets named, or everything when none is named.
build() {
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    local targets=()
    for target in "$@"; do
        targets+=(--target "$target")
    done
    cmake --build "$BUILD" -j"$(nproc)" "${targets[@]}"
}
