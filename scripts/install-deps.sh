#!/usr/bin/env bash
# Installs the Debian packages that building and testing Quillanthorpe needs.
# Every package is named explicitly: --no-install-recommends would otherwise
# skip fst-dev, which juce-modules-source only recommends.
#
# The aarch64 build (scripts/build-aarch64.sh) takes its libraries from
# Debian's arm64 architecture, installed beside the machine's own (multiarch):
# the arm64 architecture is added to dpkg first. Every arm64 package below is
# Multi-Arch: same, so it installs beside the amd64 one of the same version.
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
    g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user
)

# What the aarch64 build links and its emulated tests load: JUCE's image and
# font libraries and the X11 headers its windowing code includes, FLAC and
# libsndfile, lilv for the LV2 tests, and the C and C++ runtimes in the
# multiarch folders, where qemu-aarch64's loader and dpkg-shlibdeps look (the
# cross compiler's own copies in /usr/aarch64-linux-gnu are for linking).
arm64_packages=(
    libc6-dev libstdc++6 libgcc-s1
    libfreetype-dev libpng-dev libjpeg-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
    lv2-dev liblilv-dev libsndfile1-dev libflac-dev
)
for p in "${arm64_packages[@]}"; do
    packages+=("$p:arm64")
done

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

# The arm64 packages are missing until the architecture is added: the update
# below then reads its package lists too.
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $sudo dpkg --add-architecture arm64
fi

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
