#!/usr/bin/env bash
# Builds static WebAssembly copies of the libraries the web engine needs with
# Debian's emscripten: zlib (for JUCE's core) and the audio file libraries the
# renderer reads and writes with, libsndfile and its codecs libogg, libFLAC,
# libvorbis and libopus, from Debian's own source packages (the same versions
# as the Linux renderer's).
#
#   web/build-libs.sh <prefix> <work-dir>
#
# The sources come from Debian's archive through `apt-get source` (their
# checksums are verified against the signed Sources index), unpacked with
# Debian's patches; the libraries and headers are installed into <prefix>. A
# prefix that already holds all of them is left as it is. Each library is
# built with its own build files, with the options that decide what the code
# computes set as Debian's amd64 build has them, as windows/build-audio-libs.sh
# does for Windows (see the notes there and at each library below).
set -euo pipefail

prefix="$1"
work="$2"
here="$(cd "$(dirname "$0")" && pwd)"

mkdir -p "$work/sources" "$prefix"
work="$(cd "$work" && pwd)"
prefix="$(cd "$prefix" && pwd)"

source "$here/../windows/debian-source.sh"

# Each library finds the ones built before it in <prefix>, which the
# toolchain file adds to its search root.
export QUILLANTHORPE_WEB_DEPS="$prefix"
common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$here/toolchain.cmake"
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix"
        -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -Wno-dev --no-warn-unused-cli)

# built LIBRARY: true when <prefix> holds it already (each library is built
# once; a failed build leaves none).
built()
{
    [ -f "$prefix/lib/$1" ]
}

# build NAME SOURCE TARGET [cmake options]: configures afresh, builds TARGET
# and installs (see windows/build-audio-libs.sh).
build()
{
    local name="$1" source="$2" target="$3"
    shift 3
    rm -rf "$work/build/$name"
    cmake -S "$source" -B "$work/build/$name" "${common[@]}" "$@" >/dev/null
    cmake --build "$work/build/$name" --target "$target" >/dev/null
    cmake --install "$work/build/$name" >/dev/null
}

# zlib: its CMake files name a Windows resource file that Debian's source
# package leaves out, so its configure script, as Debian builds it.
built libz.a || {
zlib_source="$(fetch zlib)"
mkdir -p "$work/build"
rm -rf "$work/build/zlib"
cp -r "$zlib_source" "$work/build/zlib"
(
    cd "$work/build/zlib"
    emconfigure ./configure --static --prefix="$prefix" >/dev/null
    emmake make -s libz.a >/dev/null
    mkdir -p "$prefix/lib" "$prefix/include"
    cp libz.a "$prefix/lib/"
    cp zlib.h zconf.h "$prefix/include/"
)
}

built libogg.a || build libogg "$(fetch libogg)" all -DINSTALL_DOCS=OFF

# libFLAC only, with Ogg FLAC, -O2 -funroll-loops as Debian's (see
# windows/build-audio-libs.sh). No SSE code exists for WebAssembly; the
# decoder is integer arithmetic, so a file decodes to the same samples.
built libFLAC.a || build flac "$(fetch flac)" FLAC -DCMAKE_C_FLAGS_RELEASE="-O2 -funroll-loops" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON -DWITH_STACK_PROTECTOR=OFF \
    -DWITH_FORTIFY_SOURCE=OFF -DWITH_ASM=OFF

# libvorbis: Debian's build gives it -ffast-math, which lets GCC reassociate
# the sums of its MDCT's butterflies; clang would reassociate them
# otherwise. So the copy built here has those functions written out in the
# order GCC evaluates them (web/patches/libvorbis-mdct-as-debian.patch, made
# by web/vorbis-mdct-order.py) and is compiled without -ffast-math: a file
# decodes to Debian's samples.
built libvorbis.a || {
vorbis_source="$work/build/libvorbis-source"
rm -rf "$vorbis_source"
cp -r "$(fetch libvorbis)" "$vorbis_source"
patch -s -d "$vorbis_source" -p1 <"$here/patches/libvorbis-mdct-as-debian.patch"
build libvorbis "$vorbis_source" all -DCMAKE_C_FLAGS_RELEASE="-O2" \
    -DCMAKE_C_FLAGS="-ffp-contract=off -fsigned-char -D_REENTRANT"
}

# Opus with its configure script, as Debian builds it: custom modes on,
# floating point. On x86-64 Debian's build always runs Opus's SSE and SSE2
# code (x86-64 has both; the SSE4.1 and AVX code that its run-time detection
# may choose is fixed-point or encoder code, which decoding does not reach),
# which sums in another order than the plain C code. The same SSE code here,
# through emscripten's SSE headers on WebAssembly's SIMD (whose operations
# round as SSE's do), gives the same samples.
built libopus.a || {
opus_source="$(fetch opus)"
rm -rf "$work/build/opus"
mkdir -p "$work/build/opus"
(
    cd "$work/build/opus"
    emconfigure "$opus_source/configure" -q --host=x86_64-pc-linux-gnu --prefix="$prefix" \
        CFLAGS="-O2 -msimd128 -msse -msse2" \
        --enable-static --disable-shared --enable-custom-modes --disable-stack-protector \
        --disable-doc --disable-extra-programs --disable-rtcd >/dev/null
    grep -q '^#define OPUS_X86_PRESUME_SSE2 1' config.h || { echo "Opus: configure did not take the SSE code" >&2; exit 1; }
    emmake make -s -j "$(nproc)" install >/dev/null 2>&1
)
}

# libsndfile with the Xiph codecs, no MPEG and no programs, as for Windows;
# the clipping checks cannot run when cross-compiling: WebAssembly's
# conversions clip neither way, as on x86-64.
built libsndfile.a || build libsndfile "$(fetch libsndfile)" all -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=OFF \
    -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF \
    -DBUILD_REGTEST=OFF -DENABLE_EXPERIMENTAL=OFF -DCPU_CLIPS_POSITIVE=OFF -DCPU_CLIPS_NEGATIVE=OFF

echo "WebAssembly libraries in $prefix"
