#!/usr/bin/env bash
# What can be checked of the Windows binaries without running them, for all
# six DLLs (the 32-bit ones cannot run on these machines) and the renderer:
#
#  - the format: PE32+ for x86-64, PE32 for i386, a DLL (the renderer: a
#    console program, not a DLL);
#  - the exports: exactly the entry points each format's hosts look for,
#    undecorated (no leading underscore, no @N); none for the renderer;
#  - the imports: Windows' own DLLs only, no MinGW runtime DLL;
#  - the version resource: product, vendor and version;
#  - the 32-bit build's own DSP objects: no x87 arithmetic (moves between x87
#    and memory that the 32-bit calling convention needs for float results
#    are exact and allowed).
#
#   tests/windows/check-binaries.sh <dist-folder> <x86-build-folder>
set -euo pipefail

dist="$1"
x86_build="$2"
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }

objdump=x86_64-w64-mingw32-objdump   # reads PE32 and PE32+ alike

# Windows' own DLLs that the plug-in may import.
system_dlls="advapi32.dll comdlg32.dll dxgi.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll
oleaut32.dll rpcrt4.dll shell32.dll shlwapi.dll user32.dll version.dll wininet.dll winmm.dll ws2_32.dll wsock32.dll"

check_dll()
{
    local file="$1" magic="$2" machine="$3" exports="$4" kind="${5:-DLL}"
    local label="${file#"$dist"/}"

    if [ ! -f "$file" ]; then
        fail "$label is missing"
        return
    fi

    local header
    header="$("$objdump" -p "$file")"

    grep -q "^Magic[[:space:]]*[0-9a-f]*[[:space:]]*($magic)" <<<"$header" \
        && pass "$label is $magic" || fail "$label is not $magic"
    grep -q "file format $machine" <<<"$header" \
        && pass "$label is $machine" || fail "$label is not $machine"
    # The file header's characteristics: an executable image (0x2), a DLL (0x2000) or not.
    local characteristics
    characteristics="$(sed -n 's/^Characteristics[[:space:]]*0x\([0-9a-f]*\).*/\1/p' <<<"$header")"
    if [ "$kind" = DLL ]; then
        (( (0x${characteristics:-0} & 0x2002) == 0x2002 )) \
            && pass "$label is a DLL" || fail "$label is not a DLL"
    else
        grep -q "^Subsystem[[:space:]]*0*3[[:space:]]*(Windows CUI)" <<<"$header" \
            && (( (0x${characteristics:-0} & 0x2) != 0 && (0x${characteristics:-0} & 0x2000) == 0 )) \
            && pass "$label is a console program" || fail "$label is not a console program"
    fi

    local actual
    actual="$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$header" | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')"
    [ "$actual" = "$exports" ] \
        && pass "$label exports: $actual" || fail "$label exports '$actual', expected '$exports'"

    local imports unexpected=""
    imports="$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$header" | tr 'A-Z' 'a-z' | sort -u)"
    for dll in $imports; do
        grep -qw -- "$dll" <<<"$system_dlls" || unexpected="$unexpected $dll"
    done
    [ -z "$unexpected" ] && [ -n "$imports" ] \
        && pass "$label imports Windows DLLs only: $(tr '\n' ' ' <<<"$imports")" \
        || fail "$label imports non-system DLLs:$unexpected"

    local strings
    strings="$(strings -el "$file")"
    for pair in "ProductName:Quillanthorpe" "CompanyName:Orrin Tallowe" "FileVersion:1.0.0" "ProductVersion:1.0.0"; do
        grep -A1 -x "${pair%%:*}" <<<"$strings" | grep -qx "${pair#*:}" \
            && pass "$label version resource ${pair%%:*} = ${pair#*:}" \
            || fail "$label has no version resource ${pair%%:*} = ${pair#*:}"
    done
}

bundle="$dist/Quillanthorpe.vst3/Contents"
vst2_exports="VSTPluginMain main "
vst3_exports="ExitDll GetPluginFactory InitDll "
clap_exports="clap_entry "

check_dll "$dist/VST2/x64/Quillanthorpe.dll"        PE32+ pei-x86-64 "$vst2_exports"
check_dll "$bundle/x86_64-win/Quillanthorpe.vst3"    PE32+ pei-x86-64 "$vst3_exports"
check_dll "$dist/VST2/x86/Quillanthorpe.dll"        PE32  pei-i386  "$vst2_exports"
check_dll "$bundle/x86-win/Quillanthorpe.vst3"       PE32  pei-i386  "$vst3_exports"
check_dll "$dist/CLAP/x64/Quillanthorpe.clap"       PE32+ pei-x86-64 "$clap_exports"
check_dll "$dist/CLAP/x86/Quillanthorpe.clap"       PE32  pei-i386  "$clap_exports"
check_dll "$dist/quillanthorpe-render.exe"           PE32+ pei-x86-64 "" EXE

# x87 instructions other than loads and stores, in the objects compiled from
# source/ for the 32-bit build: the processing core's and the plug-in's.
objects="$(find "$x86_build/source/CMakeFiles/QuillanthorpeCore.dir" "$x86_build/CMakeFiles/Quillanthorpe.dir/source" \
               "$x86_build/CMakeFiles/Quillanthorpe_CLAP.dir/source" \
               -name '*.obj' | sort)"
if [ -z "$objects" ]; then
    fail "no 32-bit objects of the plug-in's own code in $x86_build"
fi
for object in $objects; do
    x87="$(i686-w64-mingw32-objdump -d --no-show-raw-insn "$object" \
        | awk -F'\t' 'NF >= 2 { split($2, w, " "); print w[1] }' \
        | grep -E '^f' | grep -Ev '^(fld[slt]?|fst[sl]?|fstp[slt]?|fldz|fld1|fxch|ffreep?)$' | sort | uniq -c | tr -s ' ' | tr '\n' ',' || true)"
    [ -z "$x87" ] \
        && pass "${object#"$x86_build"/} has no x87 arithmetic" \
        || fail "${object#"$x86_build"/} uses x87 arithmetic:$x87"
done

if [ "$failures" -ne 0 ]; then
    echo "check-binaries: $failures check(s) failed"
    exit 1
fi
echo "check-binaries: all checks passed"
