#!/usr/bin/env bash
# Cross-builds Quillanthorpe for Windows with Debian's MinGW-w64: the VST 2
# DLL, the VST 3 bundle and the CLAP DLL for x64 and for x86 (32-bit), the command-line
# renderer for x64, then the zip and the NSIS installer, all into
# build-windows/dist/.
#
#   scripts/build-windows.sh            set up, build, package
#   scripts/build-windows.sh --tests    also the test programs, for the test
#                                       bench (tests/windows)
#
# Without --tests it installs what the build needs and no more
# (scripts/install-deps.sh --windows: MinGW-w64, NSIS, zip, the Linux build's
# own needs, and a deb-src source for Debian's library sources); with it, the
# whole test bench.
# Builds in build-windows/{x64,x86}; the image libraries JUCE needs, and for
# the renderer libsndfile and its codecs, are built once from Debian's sources
# into build-windows/deps. The factory presets' VST 3 files, the same bytes on
# every platform, come from the Linux build in build/ (made here if needed).
set -euo pipefail
cd "$(dirname "$0")/.."

tests=OFF
for argument in "$@"; do
    case "$argument" in
        --tests) tests=ON ;;
        *) echo "usage: scripts/build-windows.sh [--tests]" >&2; exit 2 ;;
    esac
done

if [ "$tests" = ON ]; then
    scripts/install-deps.sh
else
    scripts/install-deps.sh --windows
fi

source scripts/compiler-cache.sh

root="$PWD/build-windows"

build_arch()
{
    local arch="$1" triple="$2" tests="$3" tools="$4"
    local deps="$root/deps/$triple"

    windows/build-image-libs.sh "$triple" "$deps" "$root/deps/work"
    if [ "$tools" = ON ]; then
        windows/build-audio-libs.sh "$triple" "$deps" "$root/deps/work"
    fi

    QUILLANTHORPE_WINDOWS_DEPS="$deps" cmake -S . -B "$root/$arch" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/windows/toolchains/$triple.cmake" \
        -DQUILLANTHORPE_BUILD_TESTS="$tests" \
        -DQUILLANTHORPE_BUILD_TOOLS="$tools" \
        -DQUILLANTHORPE_BUILD_BENCHMARKS=OFF \
        "${launcher[@]}"
    cmake --build "$root/$arch" -j "$(nproc)"
}

# With --tests both trees also build the host test program:
# tests/windows/run-host-tests.sh runs the x64 one under Wine here,
# tests/windows/run-host-tests-x86.sh the x86 one under 32-bit Wine in an
# emulated machine (this machine's kernel runs no 32-bit code). The renderer
# is built for x64 only: 64-bit Windows is what it is offered for (the
# installer is 64-bit).
build_arch x64 x86_64-w64-mingw32 "$tests" ON
build_arch x86 i686-w64-mingw32 "$tests" OFF

# The factory presets' VST 3 files come from the Linux build in build/ (a new
# one is set up with the presets alone).
if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLANTHORPE_BUILD_TESTS=OFF \
        -DQUILLANTHORPE_BUILD_TOOLS=OFF -DQUILLANTHORPE_BUILD_BENCHMARKS=OFF -DQUILLANTHORPE_BUILD_PACKAGE=OFF \
        "${launcher[@]}"
fi
cmake --build build -j "$(nproc)" --target QuillanthorpeFactoryPresetFiles

# build-windows/dist: the bundle with both architectures inside, the two VST 2
# DLLs and the two CLAP DLLs, the renderer, the zip of these for manual installs, and the installer.
# The version the binaries were built with, as CMake took it from Identity.cmake.
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/x64/CMakeCache.txt")"
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "build-windows.sh: no version in $root/x64/CMakeCache.txt" >&2; exit 1; }
dist="$root/dist"
rm -rf "$dist"
presets="$dist/VST3 Presets/Orrin Tallowe/Quillanthorpe"
mkdir -p "$dist/Quillanthorpe.vst3/Contents" "$dist/VST2/x64" "$dist/VST2/x86" "$dist/CLAP/x64" "$dist/CLAP/x86" "$presets"

for arch in x64 x86; do
    artefacts="$root/$arch/Quillanthorpe_artefacts/Release"
    cp -r "$artefacts/VST3/Quillanthorpe.vst3/Contents/." "$dist/Quillanthorpe.vst3/Contents/"
    cp "$artefacts/VST/Quillanthorpe.dll" "$dist/VST2/$arch/"
    cp "$artefacts/CLAP/Quillanthorpe.clap" "$dist/CLAP/$arch/"
done
cp "$root/x64/tools/render/quillanthorpe-render.exe" "$dist/"
cp build/factory-presets/vst3/*.vstpreset "$presets/"

# The installer's lines for the presets, one file each, so that the
# uninstaller removes exactly those.
{
    echo '!macro InstallPresets'
    for preset in "$presets"/*.vstpreset; do
        echo "    File \"\${DIST}/VST3 Presets/Orrin Tallowe/Quillanthorpe/${preset##*/}\""
    done
    echo '!macroend'
    echo '!macro RemovePresets DIR'
    for preset in "$presets"/*.vstpreset; do
        echo "    Delete \"\${DIR}\\${preset##*/}\""
    done
    echo '!macroend'
} >"$root/presets.nsh"

# Windows text files: CRLF line ends, for Notepad.
sed 's/$/\r/' LICENSE > "$dist/LICENSE.txt"
sed 's/$/\r/' windows/README.txt > "$dist/README.txt"
# The renderer holds DejaVu's glyph outlines (its plots' text): their notice.
sed 's/$/\r/' tools/typeface/DejaVu-COPYRIGHT.txt > "$dist/DejaVu-COPYRIGHT.txt"

(cd "$dist" && zip -q -r -X "Quillanthorpe-$version-Windows.zip" Quillanthorpe.vst3 VST2 CLAP "VST3 Presets" \
    quillanthorpe-render.exe LICENSE.txt README.txt DejaVu-COPYRIGHT.txt)

makensis -V2 -DVERSION="$version" -DDIST="$dist" -DPRESETS="$root/presets.nsh" \
    -DOUTFILE="$dist/Quillanthorpe-$version-Setup.exe" windows/installer/Quillanthorpe.nsi

echo "Windows build in $dist:"
(cd "$dist" && ls -1 "Quillanthorpe-$version-Setup.exe" "Quillanthorpe-$version-Windows.zip" \
    Quillanthorpe.vst3/Contents/*/Quillanthorpe.vst3 VST2/*/Quillanthorpe.dll CLAP/*/Quillanthorpe.clap quillanthorpe-render.exe)
