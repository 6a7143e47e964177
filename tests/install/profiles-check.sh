#!/usr/bin/env bash
# Each script a user is pointed to installs what it needs and no more
# (scripts/install-deps.sh's profiles):
#   - the script asks for its profile;
#   - every program and file the script's build runs or reads (the table
#     below) belongs to a package the profile installs, or to one of their
#     dependencies (or is Essential, on every Debian system);
#   - the profile holds none of the test bench's packages that its script
#     does not run (hosts, browsers, Wine, emulators, other platforms'
#     toolchains).
# Prints each profile's package count (what it names, and with the
# dependencies apt would add on a machine that has none of them).
#
#   tests/install/profiles-check.sh
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() { echo "profiles check: FAILED: $*" >&2; exit 1; }

# script, profile, what its build runs or reads (programs by name, files by path)
# The programs are the ones the scripts and the builds they start call:
# the compilers, CMake, Ninja, pkg-config, dpkg-shlibdeps for the package,
# MinGW-w64, makensis, zip and apt-get source for Windows, emcc and Node for
# the page.
checks=(
    "scripts/run.sh|run|cmake ninja c++ cc pkg-config /usr/share/juce/modules/juce_core/juce_core.h /usr/include/pluginterfaces/fst/fst.h /usr/include/lv2/core/lv2.h /usr/include/sndfile.h"
    "scripts/package.sh|package|cmake ninja c++ pkg-config dpkg-shlibdeps gzip /usr/share/juce/modules/juce_core/juce_core.h /usr/include/sndfile.h"
    "scripts/build-windows.sh|windows|cmake ninja c++ x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix x86_64-w64-mingw32-objcopy i686-w64-mingw32-objcopy makensis zip dpkg-source /usr/x86_64-w64-mingw32/lib/libz.a /usr/i686-w64-mingw32/lib/libz.a"
    "scripts/build-web.sh|web|cmake ninja emcc node python3 dpkg-source /usr/share/nodejs/acorn/package.json"
)

# What no profile but the test bench's may hold, and for each profile what
# it may hold of that list all the same.
bench_only="ardour qtractor audacity wine64 chromium firefox-esr webkit2gtk-driver qemu-user qemu-system-x86 mmdebstrap lsp-plugins-vst lintian valgrind clang libgtest-dev googletest libbenchmark-dev emscripten g++-mingw-w64-x86-64-posix g++-aarch64-linux-gnu nsis"
declare -A allowed=([run]="" [package]="" [windows]="g++-mingw-w64-x86-64-posix nsis" [web]="emscripten")

# A profile's packages and, recursively, their dependencies.
closure() {
    local list
    mapfile -t list < <(scripts/install-deps.sh --list "--$1")
    apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
        --no-enhances "${list[@]}" 2>/dev/null | grep -v '^ ' | sed 's/:.*//; s/^<\(.*\)>$/\1/' | sort -u
}

for check in "${checks[@]}"; do
    IFS='|' read -r script profile needs <<<"$check"
    grep -q "scripts/install-deps.sh --$profile\b" "$script" || fail "$script does not install the $profile profile"

    mapfile -t named < <(scripts/install-deps.sh --list "--$profile")
    closure "$profile" >"/tmp/profiles-check.$$"
    count="$(wc -l <"/tmp/profiles-check.$$")"

    for need in $needs; do
        # A program: Debian's copy (another one earlier on PATH, say a Python
        # of the user's own, is not what a fresh machine has).
        path="$need"
        if [[ "$need" != /* ]]; then
            path=""
            for folder in /usr/bin /bin /usr/sbin /sbin; do
                [ -n "$path" ] || [ ! -e "$folder/$need" ] || path="$folder/$need"
            done
        fi
        [ -n "$path" ] && [ -e "$path" ] || fail "$script needs $need, which is not on this machine"
        owner=""
        # dpkg knows a file by the path its package ships it at: the one
        # found, the link's target, or /bin for /usr/bin (merged /usr).
        for candidate in "$path" "$(realpath "$path")" "${path/#\/usr\/bin\//\/bin\/}"; do
            [ -n "$owner" ] || owner="$( (dpkg -S "$candidate" 2>/dev/null || true) | head -n 1 | sed 's/:.*//; s/,.*//')"
        done
        [ -n "$owner" ] || fail "no package owns $path ($need, for $script)"
        # Essential packages are on every Debian system.
        [ "$(dpkg-query -W -f='${Essential}' "$owner" 2>/dev/null)" = yes ] || grep -qxF "$owner" "/tmp/profiles-check.$$" \
            || fail "$script needs $need (package $owner), which the $profile profile does not install"
    done

    for package in $bench_only; do
        if printf '%s\n' "${named[@]}" | grep -qxF "$package"; then
            [[ " ${allowed[$profile]} " == *" $package "* ]] || fail "the $profile profile installs $package, which $script does not need"
        fi
    done

    echo "profiles check: $script: --$profile names ${#named[@]} packages, $count with their dependencies"
done
rm -f "/tmp/profiles-check.$$"
echo "profiles check: passed"
