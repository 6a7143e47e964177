#!/usr/bin/env bash
# Builds static Windows copies of the audio file libraries the renderer reads
# and writes with: libsndfile and its codecs libogg, libFLAC, libvorbis and
# libopus, from Debian's own source packages (the same versions as the Linux
# renderer's), for one MinGW-w64 target.
#
#   windows/build-audio-libs.sh <x86_64-w64-mingw32|i686-w64-mingw32> <prefix> <work-dir>
#
# The sources come from Debian's archive through `apt-get source` (their
# checksums are verified against the signed Sources index), unpacked with
# Debian's patches; the libraries and headers are installed into <prefix>. A
# prefix that already holds all five libraries is left as it is.
#
# Debian builds these with autotools; here each is built with its own CMake
# files, with the options that decide what the code computes set as Debian's
# amd64 build has them (see the notes at each library).
set -euo pipefail

triple="$1"
prefix="$2"
work="$3"
here="$(cd "$(dirname "$0")" && pwd)"

libraries=(libogg.a libFLAC.a libvorbis.a libvorbisenc.a libopus.a libsndfile.a)
built=1
for library in "${libraries[@]}"; do
    [ -f "$prefix/lib/$library" ] || built=0
done
[ "$built" -eq 0 ] || exit 0

mkdir -p "$work/sources" "$prefix"
work="$(cd "$work" && pwd)"
prefix="$(cd "$prefix" && pwd)"

source "$here/debian-source.sh"

# Each library finds the ones built before it in <prefix>, which the
# toolchain file adds to its search root.
export QUILLANTHORPE_WINDOWS_DEPS="$prefix"
toolchain="$here/toolchains/$triple.cmake"
common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain"
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix"
        -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -Wno-dev --no-warn-unused-cli)

# build NAME SOURCE TARGET [cmake options]: configures, builds TARGET (a
# library, or all) and installs. Only the libraries are built: no programs,
# examples, tests or documents (each library's options say so, and where a
# project builds helpers regardless, only its library target is built).
build()
{
    local name="$1" source="$2" target="$3"
    shift 3
    cmake -S "$source" -B "$work/$triple/$name" "${common[@]}" "$@" >/dev/null
    cmake --build "$work/$triple/$name" --target "$target" >/dev/null
    cmake --install "$work/$triple/$name" >/dev/null
}

build libogg "$(fetch libogg)" all -DINSTALL_DOCS=OFF

# libFLAC only (no libFLAC++, programs, examples or documents), with Ogg FLAC
# as Debian's. Debian's amd64 build has its SSE code on (--enable-sse), as
# this one does by default. libFLAC compiles with reassociating float math
# (-fassociative-math, both builds), so the optimisation level decides how
# the encoder's sums are ordered: -O2 -funroll-loops as Debian's build ends up
# with (its dpkg -O2 after configure's -O3), not CMake's -O3. No stack
# protector: it would need MinGW's libssp DLL. Only the FLAC target: the
# project also builds its shared helpers and a benchmark whatever the options.
build flac "$(fetch flac)" FLAC -DCMAKE_C_FLAGS_RELEASE="-O2 -funroll-loops" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON -DWITH_STACK_PROTECTOR=OFF \
    -DWITH_FORTIFY_SOURCE=OFF

# libvorbis's configure script gives GCC on x86 Linux its own flags, which
# Debian's build keeps (dpkg's -O2 comes after its -O3): -ffast-math among
# them, which lets the compiler reorder the decoder's float arithmetic. The
# same flags here, so that a Vorbis file decodes to the same samples as on
# Linux.
build libvorbis "$(fetch libvorbis)" all -DCMAKE_C_FLAGS_RELEASE="-O2" \
    -DCMAKE_C_FLAGS="-ffast-math -mno-ieee-fp -fsigned-char -D_REENTRANT"

# Opus 1.3.1's release leaves out a file its CMake build includes
# (opus_buildtype.cmake), so it is built with its configure script, as Debian
# builds it: custom modes on (--enable-custom-modes), floating point, SSE
# code chosen at run time as on Linux. No stack protector and no
# _FORTIFY_SOURCE (their checks need MinGW's libssp; see libFLAC).
opus_source="$(fetch opus)"
rm -rf "$work/$triple/opus"   # make does not rebuild for changed flags
mkdir -p "$work/$triple/opus"
(
    cd "$work/$triple/opus"
    "$opus_source/configure" -q --host="$triple" --prefix="$prefix" CC="$triple-gcc-posix" \
        CPPFLAGS="-D_FORTIFY_SOURCE=0" \
        --enable-static --disable-shared --enable-custom-modes --disable-stack-protector \
        --disable-doc --disable-extra-programs >/dev/null
    make -s -j "$(nproc)" install >/dev/null
)

# libsndfile with the Xiph codecs; no MPEG (the renderer does not read MP3
# files, and Debian's mpg123 and LAME would be two more libraries), no
# programs. The clipping checks cannot run when cross-compiling: on x86-64
# neither conversion clips, which is what Debian's build measured. libFLAC is
# found without its package file, so FLAC__NO_DLL (static libFLAC) is set
# here.
build libsndfile "$(fetch libsndfile)" all -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=OFF \
    -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF \
    -DBUILD_REGTEST=OFF -DENABLE_EXPERIMENTAL=OFF -DCPU_CLIPS_POSITIVE=OFF -DCPU_CLIPS_NEGATIVE=OFF \
    -DCMAKE_C_FLAGS=-DFLAC__NO_DLL

echo "audio libraries for $triple in $prefix"
