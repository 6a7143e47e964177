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
    libsndfile1-dev
    clang libclang-rt-14-dev
    help2man lintian
    python3 hydrogen-drumkits
    lsp-plugins-vst
    ardour
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
    binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 libz-mingw-w64-dev
    wine64 nsis zip dpkg-dev
    qemu-system-x86 mmdebstrap e2fsprogs cpio
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# Another apt run (a second build on the same machine, unattended upgrades)
# holds the package lock for a while: wait for it rather than fail.
apt=(apt-get -q -o DPkg::Lock::Timeout=1800)

if [ ${#missing[@]} -gt 0 ]; then
    $sudo "${apt[@]}" update
    $sudo "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
fi

# The Windows build makes libpng and libjpeg from Debian's own source
# packages (windows/build-image-libs.sh), which `apt-get source` fetches from
# the same archive; it needs the archive's source index.
if ! apt-cache showsrc libpng1.6 2>/dev/null | grep -q '^Package: libpng1.6'; then
    $sudo tee /etc/apt/sources.list.d/quillanthorpe-debian-src.sources >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    $sudo "${apt[@]}" update
fi
