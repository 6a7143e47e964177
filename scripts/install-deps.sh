#!/usr/bin/env bash
# Installs the Debian packages Quillanthorpe needs, from the archive this
# machine's apt is configured for. Each script installs the profile it needs
# and no more:
#
#   scripts/install-deps.sh --run       building and running the plug-ins and
#                                       the renderer (scripts/run.sh), for this
#                                       machine's own architecture: nothing else
#   scripts/install-deps.sh --package   that, for the Debian package
#                                       (scripts/package.sh): the same packages
#   scripts/install-deps.sh --windows   that and what the Windows build needs
#                                       (scripts/build-windows.sh): MinGW-w64,
#                                       NSIS, zip, and a deb-src source for the
#                                       libraries built from Debian's sources
#   scripts/install-deps.sh --web       that of --run and what building the
#                                       page needs (scripts/web.sh): emscripten,
#                                       Node, and Debian's sources of the audio
#                                       libraries
#   scripts/install-deps.sh             all of it: also what the tests, the
#                                       benchmarks, the aarch64, Windows and web
#                                       builds and the hosts they run in need
#                                       (the test bench: scripts/test.sh)
#   scripts/install-deps.sh --list [PROFILE]
#                                       prints the packages instead, one a line
#
# Every package is named explicitly: --no-install-recommends would otherwise
# skip fst-dev, which juce-modules-source only recommends.
#
# The full set adds the arm64 architecture to dpkg: the aarch64 build
# (scripts/build-aarch64.sh) takes its libraries from Debian's arm64
# packages, installed beside the machine's own (multiarch; every arm64
# package below is Multi-Arch: same). It, --windows and --web also add a
# deb-src source, made from the machine's own Debian sources, for the
# libraries the Windows and web builds compile from Debian's source packages.
set -euo pipefail
cd "$(dirname "$0")/.."

profile=all
list_only=0
for argument in "$@"; do
    case "$argument" in
        --run) profile=run ;;
        --package) profile=package ;;
        --windows) profile=windows ;;
        --web) profile=web ;;
        --list) list_only=1 ;;
        *) echo "usage: scripts/install-deps.sh [--list] [--run|--package|--windows|--web]" >&2; exit 2 ;;
    esac
done

# Building the plug-ins (JUCE pulls in its own build dependencies: X11,
# freetype, GTK and WebKit headers among them) and the renderer (libsndfile
# brings FLAC, Ogg, Vorbis and Opus).
packages=(
    build-essential cmake ninja-build pkg-config
    juce-modules-source fst-dev
    lv2-dev libsndfile1-dev
)

# The page: the engine compiled with emscripten (whose optimiser needs
# acorn), its audio libraries built from Debian's source packages (apt-get
# source needs dpkg-dev). Node runs emscripten's tools and the page's tests:
# Debian's, unless the machine has a Node of its own (whose package of the
# same name brings its own npm and conflicts with Debian's npm).
if [ "$profile" = web ] || [ "$profile" = all ]; then
    packages+=(emscripten node-acorn python3 dpkg-dev ccache)
    command -v node >/dev/null || packages+=(nodejs)
fi

# The Debian package: CPack, with dpkg-shlibdeps (dpkg-dev) for its
# dependencies; the man page comes from the renderer itself.
if [ "$profile" = package ]; then
    packages+=(dpkg-dev)
fi

# The Windows build: MinGW-w64's compilers and binutils for x64 and x86,
# zlib for them, the installer's NSIS and zip; apt-get source (dpkg-dev)
# fetches the image and audio libraries' Debian sources.
windows_packages=(
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
    binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 libz-mingw-w64-dev
    nsis zip dpkg-dev
)
if [ "$profile" = windows ]; then
    packages+=("${windows_packages[@]}")
fi

if [ "$profile" = all ]; then
    packages+=(
        binutils
        libasound2-dev libfreetype-dev libfontconfig1-dev fonts-dejavu-core libx11-dev libxext-dev
        libxinerama-dev libxrandr-dev libxcursor-dev libgl-dev libcurl4-gnutls-dev
        libgtest-dev googletest libbenchmark-dev
        liblilv-dev lilv-utils sordi
        clang libclang-rt-14-dev clang-format
        lintian valgrind groff-base
        python3 hydrogen-drumkits
        lsp-plugins-vst
        ardour
        qtractor jackd2 libjack-jackd2-dev
        audacity xvfb xauth
        "${windows_packages[@]}"
        wine64
        qemu-system-x86 mmdebstrap e2fsprogs cpio
        g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user
        chromium firefox-esr webkit2gtk-driver libwebkit2gtk-4.1-0
    )

    # What the aarch64 build links and its emulated tests load: JUCE's image
    # and font libraries and the X11 headers its windowing code includes,
    # FLAC and libsndfile, lilv for the LV2 tests, and the C and C++ runtimes
    # in the multiarch folders, where qemu-aarch64's loader and
    # dpkg-shlibdeps look (the cross compiler's own copies in
    # /usr/aarch64-linux-gnu are for linking).
    arm64_packages=(
        libc6-dev libstdc++6 libgcc-s1
        libfreetype-dev libpng-dev libjpeg-dev
        libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
        lv2-dev liblilv-dev libsndfile1-dev libflac-dev
    )
    for p in "${arm64_packages[@]}"; do
        packages+=("$p:arm64")
    done

    # npm installs the browser tests' packages.
    command -v npm >/dev/null || packages+=(npm)
fi

if [ "$list_only" -eq 1 ]; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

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
if [ "$profile" = all ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $sudo dpkg --add-architecture arm64
fi

if [ ${#missing[@]} -gt 0 ]; then
    $sudo "${apt[@]}" update
    $sudo "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
fi

[ "$profile" != run ] && [ "$profile" != package ] || exit 0

# The Windows and web builds make libraries from Debian's own source packages
# (windows/debian-source.sh), which `apt-get source` fetches; that needs the
# archive's source index. The deb-src entries are the machine's own Debian
# sources (mirror, proxy or snapshot, with their options), as source indexes.
if ! apt-cache showsrc libpng1.6 2>/dev/null | grep -q '^Package: libpng1.6'; then
    src_list=/etc/apt/sources.list.d/quillanthorpe-debian-src.sources
    entries="$(python3 scripts/debian-sources.py)"
    [ -n "$entries" ] || { echo "install-deps.sh: apt knows no Debian archive to take source packages from" >&2; exit 1; }
    printf '%s\n' "$entries" | $sudo tee "$src_list" >/dev/null
    echo "install-deps.sh: wrote $src_list:"
    sed 's/^/    /' "$src_list"
    $sudo "${apt[@]}" update
fi
