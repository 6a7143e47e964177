#!/usr/bin/env bash
# The Windows installer under Wine 64, in a Wine prefix of its own:
#
#  1. a silent install puts the VST 3 bundle (both architectures) into the
#     64-bit and 32-bit Common Files VST3 folders, each CLAP DLL into its
#     architecture's Common Files CLAP folder, and the VST 2 DLLs into the
#     default folders, byte-identical to the build, and registers the
#     uninstaller in the system's list of programs;
#  2. a silent uninstall removes every file and folder it made and its
#     registry entries;
#  3. the same with the VST 2 folders chosen on the command line;
#  4. the optional renderer: installed by default into Program Files\Quillanthorpe
#     with the user's PATH left alone; with /PATH=1 that folder is appended
#     to the user's PATH (its other entries kept) and a new command prompt
#     finds quillanthorpe-render; the uninstaller removes the program and
#     restores the PATH as it was; with /RENDERER=0 there is no renderer and
#     no PATH change even when /PATH=1 asks for one.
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

# The user's PATH as the registry holds it (empty when there is none).
user_path()
{
    "$wine" reg query 'HKCU\Environment' /v Path 2>/dev/null | tr -d '\r' \
        | sed -n 's/^[[:space:]]*Path[[:space:]]*REG_[A-Z_]*SZ[[:space:]]*//p' || true
}

set_user_path()
{
    "$wine" reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$1" /f >/dev/null 2>&1
    /usr/lib/wine/wineserver -w
}

same_file()
{
    local built="$1" installed="$2"
    if cmp -s "$built" "$installed"; then pass "installed ${installed#"$drive_c"/}"; else fail "${installed#"$drive_c"/} missing or different"; fi
}

# One install and uninstall; $2 and $3: the 64-bit VST 2 folder as Windows
# and as Linux path ($2 empty: the installer's defaults); $4 and $5 the 32-bit
# pair; $6 more installer options (/RENDERER=, /PATH=); $7 whether the
# renderer is to be installed and $8 whether PATH is to gain its folder.
install_and_uninstall()
{
    local label="$1" x64_win="$2" x64_dir="$3" x86_win="$4" x86_dir="$5"
    local options="$6" want_renderer="$7" want_path="$8"
    echo "-- $label"

    local path_before
    path_before="$(user_path)"

    local args=(/S)
    [ -z "$x64_win" ] || args+=("/VST2X64=$x64_win" "/VST2X86=$x86_win")
    [ -z "$options" ] || args+=($options)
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
    local clap_x64="$drive_c/Program Files/Common Files/CLAP" clap_x86="$drive_c/Program Files (x86)/Common Files/CLAP"
    same_file "$dist/CLAP/x64/Quillanthorpe.clap" "$clap_x64/Quillanthorpe.clap"
    same_file "$dist/CLAP/x86/Quillanthorpe.clap" "$clap_x86/Quillanthorpe.clap"
    local preset presets="VST3 Presets/Orrin Tallowe/Quillanthorpe"
    for preset in "$dist/$presets"/*.vstpreset; do
        same_file "$preset" "$drive_c/ProgramData/$presets/${preset##*/}"
    done

    local uninstaller="$drive_c/Program Files/Quillanthorpe/Uninstall.exe"
    [ -f "$uninstaller" ] && pass "uninstaller written" || fail "no uninstaller in Program Files/Quillanthorpe"
    if registry_has_uninstaller; then
        pass "uninstaller registered"
        grep -A12 -F "$uninstall_key" "$WINEPREFIX/system.reg" | grep -q '"UninstallString"=".*Uninstall.exe' \
            && pass "registered uninstall command" || fail "no UninstallString"
    else
        fail "uninstaller not registered"
    fi

    check_renderer_installed "$want_renderer" "$want_path" "$path_before"

    run "C:\\Program Files\\Quillanthorpe\\Uninstall.exe" /S

    local path_after
    path_after="$(user_path)"
    [ "$path_after" = "$path_before" ] && pass "PATH as before the install: '$path_after'" \
        || fail "PATH after the uninstall is '$path_after', was '$path_before'"

    local left
    for vst3 in "${vst3_dirs[@]}"; do
        [ ! -e "$vst3/Quillanthorpe.vst3" ] && pass "removed ${vst3#"$drive_c"/}/Quillanthorpe.vst3" \
            || fail "${vst3#"$drive_c"/}/Quillanthorpe.vst3 left behind"
    done
    for dir in "$x64_dir" "$x86_dir" "$clap_x64" "$clap_x86" "$drive_c/Program Files/Quillanthorpe" "$drive_c/ProgramData/VST3 Presets"; do
        [ ! -e "$dir" ] && pass "removed ${dir#"$drive_c"/}" || { left="$(ls -A "$dir" | tr '\n' ' ')"; fail "${dir#"$drive_c"/} left behind: $left"; }
    done
    registry_has_uninstaller && fail "uninstaller still registered" || pass "uninstaller unregistered"
    grep -qF '[Software\\Orrin Tallowe' "$WINEPREFIX/system.reg" && fail "settings key left behind" || pass "settings key removed"
}

# The renderer (or its absence) and PATH after an install.
check_renderer_installed()
{
    local want_renderer="$1" want_path="$2" path_before="$3"
    local folder='C:\Program Files\Quillanthorpe'
    local installed="$drive_c/Program Files/Quillanthorpe/quillanthorpe-render.exe"

    if [ "$want_renderer" = 1 ]; then
        same_file "$dist/quillanthorpe-render.exe" "$installed"
        same_file "$dist/DejaVu-COPYRIGHT.txt" "${installed%/*}/DejaVu-COPYRIGHT.txt"
    else
        [ ! -e "$installed" ] && pass "no renderer installed" || fail "renderer installed though not chosen"
        [ ! -e "${installed%/*}/DejaVu-COPYRIGHT.txt" ] && pass "no font notice installed" \
            || fail "the font notice installed without the renderer"
    fi

    local expected="$path_before"
    if [ "$want_path" = 1 ]; then
        expected="${path_before:+$path_before;}$folder"
    fi
    local path
    path="$(user_path)"
    [ "$path" = "$expected" ] && pass "PATH after the install: '$path'" \
        || fail "PATH after the install is '$path', expected '$expected'"

    # A new command prompt, started in another folder, finds the renderer by
    # its name alone when PATH has its folder, and only then.
    local help
    help="$(cd "$work" && "$wine" cmd /c quillanthorpe-render --help 2>/dev/null | tr -d '\r' || true)"
    if [ "$want_path" = 1 ]; then
        grep -q '^Usage:' <<<"$help" && pass "quillanthorpe-render found on PATH" \
            || fail "quillanthorpe-render not found on PATH: $(head -c 300 <<<"$help")"
    else
        grep -q '^Usage:' <<<"$help" && fail "quillanthorpe-render found on PATH, which should not have it" \
            || pass "quillanthorpe-render not on PATH"
    fi
}

run wineboot --init

install_and_uninstall "default folders (renderer, PATH unchanged)" \
    "" "$drive_c/Program Files/Steinberg/VstPlugins" \
    "" "$drive_c/Program Files (x86)/Steinberg/VstPlugins" \
    "" 1 0

# A user PATH of the user's own, which the install extends and the uninstall
# gives back as it was.
set_user_path 'C:\Tools;C:\Other Tools'
install_and_uninstall "chosen folders, renderer added to PATH" \
    'C:\Audio\VST2-x64' "$drive_c/Audio/VST2-x64" \
    'C:\Audio\VST2-x86' "$drive_c/Audio/VST2-x86" \
    "/RENDERER=1 /PATH=1" 1 1

install_and_uninstall "no renderer (PATH asked for, not changed)" \
    "" "$drive_c/Program Files/Steinberg/VstPlugins" \
    "" "$drive_c/Program Files (x86)/Steinberg/VstPlugins" \
    "/RENDERER=0 /PATH=1" 0 0

if [ "$failures" -ne 0 ]; then
    echo "installer-test: $failures check(s) failed"
    exit 1
fi
echo "installer-test: all checks passed"
