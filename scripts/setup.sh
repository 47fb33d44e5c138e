#!/usr/bin/env bash
# Installs every package the build and the tests need (only those missing),
# then unpacks the JUCE sources (scripts/fetch-juce.sh). Safe to run again.
set -euo pipefail

packages=(
    # toolchain
    g++ cmake make ninja-build ccache lld pkg-config xz-utils git
    # JUCE on Linux
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
    libpng-dev libjpeg-dev zlib1g-dev
    # analysis engine and the Debian package
    libfftw3-dev libsoxr-dev libcli11-dev dpkg-dev help2man lintian time bc
    # tests
    googletest libgtest-dev xvfb xauth x11-utils xdotool xclip imagemagick openbox
    jackd2 jack-capture python3-scipy drc sox
    # Windows resource check and icon rendering
    binutils-mingw-w64-x86-64 icoutils librsvg2-bin
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

"$(dirname "$0")/fetch-juce.sh" >/dev/null
