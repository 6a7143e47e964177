# Shared by run-host-tests.sh (x64, under Wine 64 here) and
# run-host-tests-x86.sh (x86, under 32-bit Wine in the emulated machine):
# sourced, after `set -euo pipefail` and with $runner set to the script's
# name for its messages.

fail()
{
    echo "$runner: $*" >&2
    echo "$runner: FAILED" >&2
    exit 1
}

# host_tests_programs <linux-build-dir> <windows-build-dir>: sets
# $linux_tests and $windows_tests, the two builds' host test programs.
host_tests_programs()
{
    linux_tests="$1/tests/host/host_tests"
    windows_tests="$2/tests/host/host_tests.exe"
    [ -x "$linux_tests" ] || fail "no Linux host test program at $linux_tests (build it with scripts/build.sh)"
    [ -f "$windows_tests" ] || fail "no Windows host test program at $windows_tests (build it with scripts/build-windows.sh)"
}

# host_tests_modules <windows-build-dir> <vst3-architecture-folder>: sets
# $vst2 (the DLL), $vst3 (the bundle) and $clap (the CLAP DLL): the modules
# as built, unless QUILLANTHORPE_TEST_VST2, QUILLANTHORPE_TEST_VST3 or
# QUILLANTHORPE_TEST_CLAP name others.
host_tests_modules()
{
    local artefacts="$1/Quillanthorpe_artefacts/Release"
    vst2="${QUILLANTHORPE_TEST_VST2:-$artefacts/VST/Quillanthorpe.dll}"
    vst3="${QUILLANTHORPE_TEST_VST3:-$artefacts/VST3/Quillanthorpe.vst3}"
    clap="${QUILLANTHORPE_TEST_CLAP:-$artefacts/CLAP/Quillanthorpe.clap}"
    [ -f "$vst2" ] || fail "no VST 2 DLL at $vst2"
    [ -f "$clap" ] || fail "no CLAP DLL at $clap"
    [ -f "$vst3/Contents/$2/Quillanthorpe.vst3" ] || fail "no $2 VST 3 module in $vst3"
}

# record_host_reference <reference-file>: the Linux program ($linux_tests)
# records the in-process processor's results into the file. Its own checks
# must pass: a reference from a failing run proves nothing.
record_host_reference()
{
    local reference="$1"
    rm -f "$reference"
    echo "$runner: recording the reference with $linux_tests"
    (
        unset QUILLANTHORPE_TEST_VST2 QUILLANTHORPE_TEST_VST3 QUILLANTHORPE_TEST_CLAP QUILLANTHORPE_HOST_REFERENCE
        QUILLANTHORPE_HOST_REFERENCE_OUT="$reference" "$linux_tests" --gtest_brief=1
    ) || fail "the Linux host tests failed while recording the reference"
    [ -s "$reference" ] || fail "the Linux host tests recorded no reference"
}

# wine_prefix <prefix>: a Wine 64 prefix for the test programs, made on
# first use, with $wine and $wineserver set: Wine's null graphics driver
# (there is no display; JUCE creates hidden windows) and Wine's debugger off,
# so that a program that crashes ends with an error instead of waiting in
# winedbg. In a new prefix `wine reg add` now and then returns without having
# written anything, so each value is looked for in the prefix's registry and
# set again while it is missing.
wine_prefix()
{
    # Debian's wine64 package keeps its programs out of PATH (the wine package
    # adds the wrappers).
    wine="$(command -v wine64 || echo /usr/lib/wine/wine64)"
    wineserver="$(command -v wineserver || echo /usr/lib/wine/wineserver)"
    [ -x "$wine" ] && [ -x "$wineserver" ] || fail "wine64 not found (Debian package wine64)"

    export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    mkdir -p "$WINEPREFIX"
    local attempt
    for attempt in 1 2 3; do
        wine_prefix_ready && return 0
        echo "$runner: setting up the Wine prefix $WINEPREFIX (attempt $attempt)"
        "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 || true
        "$wine" reg add 'HKCU\Software\Wine\DllOverrides' /v winedbg.exe /d "" /f >/dev/null 2>&1 || true
        "$wineserver" -w
    done
    wine_prefix_ready || fail "cannot set up the Wine prefix $WINEPREFIX"
}

# Whether the prefix's registry, as the wineserver saved it, holds both values.
wine_prefix_ready()
{
    grep -q '^"Graphics"="null"' "$WINEPREFIX/user.reg" 2>/dev/null \
        && grep -q '^"winedbg.exe"=""' "$WINEPREFIX/user.reg" 2>/dev/null
}

# windows_path <path>: the path as a Windows program under Wine names it (Z:
# is the Linux root in every prefix).
windows_path()
{
    local path
    path="$(realpath "$1")"
    printf 'Z:%s' "${path//\//\\}"
}
