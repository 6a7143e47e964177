#!/usr/bin/env bash
# Runs the aarch64 build's tests under user-mode emulation (qemu-aarch64) and
# compares its results with the x86-64 build's, bit for bit:
#
#   tests/aarch64/run-tests.sh <linux-build-dir> <aarch64-build-dir>
#
# 0. No fused multiply-add instruction in the shipped aarch64 binaries.
# 1. The unit tests (the partition tables, the vector loops against the plain
#    ones, the exponentials) run under qemu-aarch64.
# 2. The host tests: the x86-64 host_tests records its processor's results
#    (QUILLANTHORPE_HOST_REFERENCE_OUT, as for the Windows runners); the
#    aarch64 host_tests loads the aarch64 VST 2, VST 3 and CLAP modules and compares
#    them with that reference (QUILLANTHORPE_HOST_REFERENCE).
# 3. The LV2 tests the same way: lilv for arm64 hosts the aarch64 bundle,
#    lv2info and lv2apply are Debian's arm64 programs (unpacked by
#    scripts/build-aarch64.sh), the reference is the x86-64 processor's.
# 4. The renderer: both programs render the recorded groove and the
#    programmed drums (files, stems, plots, --analyse --json, the demo) and
#    every file and report must be the same bytes. Both run with
#    libm-trace.c preloaded: the renderer does its exponentials, logarithms
#    and sines itself, so it must make no C library maths call (exp, log10,
#    sin, pow, ...) whose last bits could differ between the two.
# 5. The arm64 package against the amd64 one: same files with the aarch64
#    VST 3 folder, aarch64 binaries, the same Depends, lintian.
#
# Fails on the first difference. This machine has no binfmt_misc entry for
# aarch64, so every aarch64 program is started through qemu-aarch64 -L /:
# Debian's arm64 loader and libraries lie beside the amd64 ones.
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 <linux-build-dir> <aarch64-build-dir>" >&2
    exit 2
fi

linux_build="$(realpath "$1")"
arm_build="$(realpath "$2")"
here="$(cd "$(dirname "$0")" && pwd)"

runner=aarch64-tests
. "$here/../windows/host-tests-common.sh"   # fail, record_host_reference

emulate=(qemu-aarch64 -L /)
command -v qemu-aarch64 >/dev/null || fail "qemu-aarch64 not found (Debian package qemu-user)"

step() { echo "--- $runner: $* (at ${SECONDS} s)"; }
machine() { aarch64-linux-gnu-readelf -h "$1" | sed -n 's/^ *Machine: *//p'; }

for program in tests/host/host_tests tests/lv2/lv2_tests tools/render/quillanthorpe-render; do
    [ -x "$linux_build/$program" ] || fail "no x86-64 $program in $linux_build (scripts/build.sh builds it)"
done
for program in tests/unit_tests tests/host/host_tests tests/lv2/lv2_tests tools/render/quillanthorpe-render; do
    [ -x "$arm_build/$program" ] || fail "no aarch64 $program in $arm_build (scripts/build-aarch64.sh builds it)"
    machine "$arm_build/$program" | grep -qx AArch64 || fail "$arm_build/$program is not an aarch64 program"
done

# ---------------------------------------------------------------------------
# aarch64 has fused multiply-add, which rounds once where the x86-64 code
# rounds twice; GCC fuses a * b + c unless told not to. The build passes
# -ffp-contract=off to every file (JUCE's included), so no fused instruction
# may appear anywhere in what ships.
step "no fused multiply-add in the aarch64 binaries"
artefacts="$arm_build/Quillanthorpe_artefacts/Release"
for binary in "$artefacts/VST3/Quillanthorpe.vst3/Contents/aarch64-linux/Quillanthorpe.so" \
    "$artefacts/VST/Quillanthorpe.so" "$artefacts/LV2/Quillanthorpe.lv2/Quillanthorpe.so" \
    "$artefacts/CLAP/Quillanthorpe.clap" "$arm_build/tools/render/quillanthorpe-render"; do
    [ -f "$binary" ] || fail "no $binary"
    aarch64-linux-gnu-objdump -d --no-show-raw-insn "$binary" >"$arm_build/disassembly.txt"
    instructions="$(grep -cE '^ +[0-9a-f]+:' "$arm_build/disassembly.txt" || true)"
    fused="$(grep -cE '\s(fmadd|fmsub|fnmadd|fnmsub|fmla|fmls|fmlal2?|fmlsl2?|bfmlal[bt]?)\s' "$arm_build/disassembly.txt" || true)"
    [ "$instructions" -gt 10000 ] || fail "objdump read only $instructions instructions in $binary"
    [ "$fused" -eq 0 ] || fail "$fused fused multiply-add instructions in $binary"
    echo "$runner: ${binary#"$arm_build/"}: $instructions instructions, none fused"
done
rm "$arm_build/disassembly.txt"

# ---------------------------------------------------------------------------
step "unit tests under qemu-aarch64"
"${emulate[@]}" "$arm_build/tests/unit_tests" --gtest_brief=1 || fail "the unit tests failed on aarch64"

# ---------------------------------------------------------------------------
# replay_tests <name> <x86-64 program> <aarch64 program>: the x86-64 program
# records the reference, the aarch64 one replays it.
replay_tests()
{
    local name="$1" reference="$arm_build/$1-reference.bin"
    linux_tests="$2"
    record_host_reference "$reference"
    step "$name under qemu-aarch64 against the x86-64 reference"
    (
        unset QUILLANTHORPE_HOST_REFERENCE_OUT QUILLANTHORPE_TEST_VST2 QUILLANTHORPE_TEST_VST3 QUILLANTHORPE_TEST_LV2 \
            QUILLANTHORPE_TEST_CLAP
        QUILLANTHORPE_HOST_REFERENCE="$reference" "${emulate[@]}" "$3" --gtest_brief=1
    ) || fail "the aarch64 $name failed"
}

replay_tests host_tests "$linux_build/tests/host/host_tests" "$arm_build/tests/host/host_tests"
replay_tests lv2_tests "$linux_build/tests/lv2/lv2_tests" "$arm_build/tests/lv2/lv2_tests"

# ---------------------------------------------------------------------------
step "renderer: x86-64 and aarch64 outputs"
work="$arm_build/render-comparison"
rm -rf "$work"
mkdir -p "$work"
material="$linux_build/tests/material"
for wav in groove.wav programmed.wav; do
    [ -f "$material/$wav" ] || fail "no test material $material/$wav"
    cmp "$material/$wav" "$arm_build/tests/material/$wav" || fail "the two builds' test material differs: $wav"
done

gcc -O2 -std=c11 -Wall -Wextra -Werror -shared -fPIC -o "$work/libm-trace-x86_64.so" "$here/libm-trace.c" -ldl
aarch64-linux-gnu-gcc -O2 -std=c11 -Wall -Wextra -Werror -shared -fPIC -o "$work/libm-trace-aarch64.so" "$here/libm-trace.c" -ldl

# render_both <case> <arguments...>: both renderers run the case in their own
# folder (the same relative paths, so the reports read alike), with the
# material as in/; standard output and error and the exit status are kept,
# and the C library calls' digests in libm.txt. The speed a report line
# ends with ("| 32.2x real time") is taken out: emulation is slow.
# With trace_libm=0 the C library calls are not traced.
render_both()
{
    local case="$1"
    shift
    local arch
    for arch in x86_64 aarch64; do
        local dir="$work/$arch/$case"
        mkdir -p "$dir"
        ln -s "$material" "$dir/in"
        local program=("$linux_build/tools/render/quillanthorpe-render")
        local trace=(env "LD_PRELOAD=$work/libm-trace-x86_64.so" "QUILLANTHORPE_LIBM_TRACE=$dir/libm.txt")
        if [ "$arch" = aarch64 ]; then
            program=("${emulate[@]}" "$arm_build/tools/render/quillanthorpe-render")
            trace=(env "QEMU_SET_ENV=LD_PRELOAD=$work/libm-trace-aarch64.so" "QUILLANTHORPE_LIBM_TRACE=$dir/libm.txt")
        fi
        [ "${trace_libm:-1}" = 1 ] || trace=()
        local status=0
        (cd "$dir" && "${trace[@]}" "${program[@]}" "$@" >stdout.txt 2>stderr.txt) || status=$?
        echo "$status" >"$dir/status.txt"
        sed -i -E 's/ \| [0-9.]+x real time$//' "$dir/stdout.txt"
        rm "$dir/in"
    done
}

render_both groove-render in/groove.wav out.wav --stems stems --plot plot.png
render_both groove-float-hq-off in/groove.wav out.wav --float --hq off --release 40 --trim -3 --boost 6
render_both groove-analyse in/groove.wav --analyse --json analysis.json --plot plot.png
render_both groove-auto in/groove.wav out.wav --threshold auto --stems stems
# Debian's arm64 libFLAC is compiled with fused multiply-add: its encoder
# passes other values to log() than on x86-64 when it estimates the bits of
# each predictor, so its calls are not traced. It may then choose another
# encoding of the same samples; here it does not, and the file is compared.
trace_libm=0 render_both groove-flac in/groove.wav out.flac --threshold -30 --hq off
render_both programmed-render in/programmed.wav out.wav --stems stems --plot plot.png --ghosts 0.3
render_both programmed-analyse in/programmed.wav --analyse --json analysis.json
render_both programmed-aiff in/programmed.wav out.aiff --threshold -30 --pops 0.5 --clip off
render_both demo --demo demo --quiet

# Every case must have written something and ended well, on both sides.
for dir in "$work"/x86_64/*/; do
    [ "$(cat "$dir/status.txt")" = 0 ] || fail "the x86-64 renderer failed in $(basename "$dir"): $(cat "$dir/stderr.txt")"
done
(cd "$work/x86_64" && find . -type f | sort) >"$work/x86_64-files.txt"
(cd "$work/aarch64" && find . -type f | sort) >"$work/aarch64-files.txt"
diff -u "$work/x86_64-files.txt" "$work/aarch64-files.txt" || fail "the renderers wrote different files"
grep -q 'analysis.json$' "$work/x86_64-files.txt" || fail "no analysis was written"
differing=0
while read -r file; do
    if ! cmp -s "$work/x86_64/$file" "$work/aarch64/$file"; then
        echo "$runner: differs between x86-64 and aarch64: $file" >&2
        cmp "$work/x86_64/$file" "$work/aarch64/$file" >&2 || true
        differing=$((differing + 1))
    fi
done <"$work/x86_64-files.txt"
[ "$differing" -eq 0 ] || fail "$differing renderer outputs differ between x86-64 and aarch64 (in $work)"
# The trace must see a call when there is one (mawk calls the C library's
# exp, log and sin), and none from the renderer.
LD_PRELOAD="$work/libm-trace-x86_64.so" QUILLANTHORPE_LIBM_TRACE="$work/control-libm.txt" \
    awk 'BEGIN { print exp(1.5) + log(3) + sin(2) }' >/dev/null
grep -q '^exp 1 ' "$work/control-libm.txt" || fail "the C library trace saw no call from awk's exp"
grep -q 'libm.txt$' "$work/x86_64-files.txt" || fail "the renderers ran without the C library trace"
traced="$(cat "$work"/x86_64/*/libm.txt "$work"/aarch64/*/libm.txt)"
[ -z "$traced" ] || fail "the renderer called the C library's maths: $(echo "$traced" | cut -d' ' -f1-2 | sort -u | tr '\n' ' ')"
echo "$runner: $(grep -vc 'libm.txt$' "$work/x86_64-files.txt") renderer outputs, the same bytes on both;" \
    "no C library maths call on either"

# ---------------------------------------------------------------------------
step "package: arm64 against amd64"
amd64_deb=("$linux_build"/package/quillanthorpe_*_amd64.deb)
arm64_deb=("$arm_build"/package/quillanthorpe_*_arm64.deb)
[ -f "${amd64_deb[0]}" ] || fail "no amd64 package in $linux_build/package (scripts/package.sh makes it)"
[ -f "${arm64_deb[0]}" ] || fail "no arm64 package in $arm_build/package (scripts/build-aarch64.sh makes it)"
"$here/package-compare.sh" "${amd64_deb[0]}" "${arm64_deb[0]}" || fail "the arm64 package"

echo "$runner: passed"
