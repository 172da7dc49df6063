#!/usr/bin/env bash
# Installs the Debian packages that building, running, testing and benchmarking need, skipping those already
# present.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev libjpeg62-turbo-dev
    # The windows' font, Liberation Sans, has Arial's widths; DejaVu Sans is the desktop's default sans font
    # that the font tests show the windows in when Liberation Sans is hidden.
    fonts-liberation2 fonts-dejavu-core
    libgtest-dev libgmock-dev libbenchmark-dev libstb-dev
    clang libclang-rt-14-dev clang-format
    xvfb xauth x11-apps imagemagick python3
    libglib2.0-bin desktop-file-utils shared-mime-info xdg-utils
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
