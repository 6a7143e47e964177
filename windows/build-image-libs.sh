#!/usr/bin/env bash
# Builds static Windows copies of libpng and libjpeg (which JUCE's image
# loaders use; Debian's JUCE ships no bundled copies and Debian packages no
# MinGW builds of them) from Debian's own source packages, for one MinGW-w64
# target.
#
#   windows/build-image-libs.sh <x86_64-w64-mingw32|i686-w64-mingw32> <prefix> <work-dir>
#
# The sources come from Debian's archive through `apt-get source` (their
# checksums are verified against the signed Sources index); the libraries and
# headers are installed into <prefix>. A prefix that already holds both
# libraries is left as it is.
set -euo pipefail

triple="$1"
prefix="$2"
work="$3"
here="$(cd "$(dirname "$0")" && pwd)"

if [ -f "$prefix/lib/libpng16.a" ] && [ -f "$prefix/lib/libjpeg.a" ] && [ -f "$prefix/include/jpegint.h" ]; then
    exit 0
fi

mkdir -p "$work/sources" "$prefix"
work="$(cd "$work" && pwd)"

source "$here/debian-source.sh"

png_src="$(fetch libpng1.6)"
jpeg_src="$(fetch libjpeg-turbo)"

toolchain="$here/toolchains/$triple.cmake"
common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain"
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=ON)

cmake -S "$png_src" -B "$work/$triple/libpng" "${common[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_HARDWARE_OPTIMIZATIONS=OFF -Dld-version-script=OFF -Wno-dev >/dev/null
cmake --build "$work/$triple/libpng" --target install >/dev/null

cmake -S "$jpeg_src" -B "$work/$triple/libjpeg" "${common[@]}" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
    -DWITH_JAVA=OFF -DWITH_ARITH_ENC=ON -DWITH_ARITH_DEC=ON -Wno-dev >/dev/null
cmake --build "$work/$triple/libjpeg" --target install >/dev/null
# JUCE reads libjpeg's internal declarations (JPEG_INTERNALS), as Debian's
# libjpeg-dev provides them on Linux.
cp "$jpeg_src/jpegint.h" "$prefix/include/"

echo "image libraries for $triple in $prefix"
