#!/usr/bin/env bash
# The Windows installer under Wine 64, in a Wine prefix of its own:
#
#  1. a silent install puts the VST 3 bundle (both architectures) into the
#     64-bit and 32-bit Common Files VST3 folders and the VST 2 DLLs into the
#     default folders, byte-identical to the build, and registers the
#     uninstaller in the system's list of programs;
#  2. a silent uninstall removes every file and folder it made and its
#     registry entries;
#  3. the same with the VST 2 folders chosen on the command line.
#
#   tests/windows/installer-test.sh <dist-folder> <work-folder>
set -euo pipefail

dist="$(cd "$1" && pwd)"
work="$2"
wine=/usr/lib/wine/wine64
setup="$(ls "$dist"/Quillanthorpe-*-Setup.exe)"

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="$(mkdir -p "$work" && cd "$work" && pwd)/prefix"
rm -rf "$WINEPREFIX"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }

drive_c="$WINEPREFIX/drive_c"
uninstall_key='[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quillanthorpe]'

run()
{
    "$wine" "$@" >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w
}

registry_has_uninstaller() { grep -qF "$uninstall_key" "$WINEPREFIX/system.reg"; }

same_file()
{
    local built="$1" installed="$2"
    if cmp -s "$built" "$installed"; then pass "installed ${installed#"$drive_c"/}"; else fail "${installed#"$drive_c"/} missing or different"; fi
}

# One install and uninstall; $1 and $2: the VST 2 folders as Windows and as
# Linux paths ($1 empty: the installer's defaults); $3 the VST 2 x86 pair.
install_and_uninstall()
{
    local label="$1" x64_win="$2" x64_dir="$3" x86_win="$4" x86_dir="$5"
    echo "-- $label"

    local args=(/S)
    [ -z "$x64_win" ] || args+=("/VST2X64=$x64_win" "/VST2X86=$x86_win")
    run "$setup" "${args[@]}"

    local bundle vst3_dirs=("$drive_c/Program Files/Common Files/VST3" "$drive_c/Program Files (x86)/Common Files/VST3")
    for vst3 in "${vst3_dirs[@]}"; do
        for arch in x86_64-win x86-win; do
            bundle="Quillanthorpe.vst3/Contents/$arch/Quillanthorpe.vst3"
            same_file "$dist/$bundle" "$vst3/$bundle"
        done
    done
    same_file "$dist/VST2/x64/Quillanthorpe.dll" "$x64_dir/Quillanthorpe.dll"
    same_file "$dist/VST2/x86/Quillanthorpe.dll" "$x86_dir/Quillanthorpe.dll"

    local uninstaller="$drive_c/Program Files/Quillanthorpe/Uninstall.exe"
    [ -f "$uninstaller" ] && pass "uninstaller written" || fail "no uninstaller in Program Files/Quillanthorpe"
    if registry_has_uninstaller; then
        pass "uninstaller registered"
        grep -A12 -F "$uninstall_key" "$WINEPREFIX/system.reg" | grep -q '"UninstallString"=".*Uninstall.exe' \
            && pass "registered uninstall command" || fail "no UninstallString"
    else
        fail "uninstaller not registered"
    fi

    run "C:\\Program Files\\Quillanthorpe\\Uninstall.exe" /S

    local left
    for vst3 in "${vst3_dirs[@]}"; do
        [ ! -e "$vst3/Quillanthorpe.vst3" ] && pass "removed ${vst3#"$drive_c"/}/Quillanthorpe.vst3" \
            || fail "${vst3#"$drive_c"/}/Quillanthorpe.vst3 left behind"
    done
    for dir in "$x64_dir" "$x86_dir" "$drive_c/Program Files/Quillanthorpe"; do
        [ ! -e "$dir" ] && pass "removed ${dir#"$drive_c"/}" || { left="$(ls -A "$dir" | tr '\n' ' ')"; fail "${dir#"$drive_c"/} left behind: $left"; }
    done
    registry_has_uninstaller && fail "uninstaller still registered" || pass "uninstaller unregistered"
    grep -qF '[Software\\Orrin Tallowe' "$WINEPREFIX/system.reg" && fail "settings key left behind" || pass "settings key removed"
}

run wineboot --init

install_and_uninstall "default folders" \
    "" "$drive_c/Program Files/Steinberg/VstPlugins" \
    "" "$drive_c/Program Files (x86)/Steinberg/VstPlugins"

install_and_uninstall "chosen folders" \
    'C:\Audio\VST2-x64' "$drive_c/Audio/VST2-x64" \
    'C:\Audio\VST2-x86' "$drive_c/Audio/VST2-x86"

if [ "$failures" -ne 0 ]; then
    echo "installer-test: $failures check(s) failed"
    exit 1
fi
echo "installer-test: all checks passed"
