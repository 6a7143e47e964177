#!/usr/bin/env bash
# Installs the Debian packages that building and testing Quillanthorpe needs.
# Every package is named explicitly: --no-install-recommends would otherwise
# skip fst-dev, which juce-modules-source only recommends.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config binutils
    juce-modules-source fst-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev fonts-dejavu-core libx11-dev libxext-dev
    libxinerama-dev libxrandr-dev libxcursor-dev libgl-dev libcurl4-gnutls-dev
    libgtest-dev googletest libbenchmark-dev
    lv2-dev liblilv-dev lilv-utils
    clang libclang-rt-14-dev
    help2man lintian
    python3 hydrogen-drumkits
    lsp-plugins-vst
    g++-mingw-w64-x86-64-posix wine64
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
