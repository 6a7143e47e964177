#!/usr/bin/env bash
# The Windows renderer (quillanthorpe-render.exe, x64) under Wine 64 against
# the Linux renderer, on the same inputs in the same run:
#
#  - render equality: a table of inputs (24-bit WAV, float WAV, FLAC, AIFF,
#    Ogg Vorbis) x settings (stems, plot, FLAC and float output, --threshold
#    auto, --analyse --json, a preset): the same exit status, what the two
#    print the same (the speed figure aside, and the demo's folder named as
#    each system names it), the same files, and every WAV, AIFF, JSON and
#    preset file byte-identical. FLAC files hold the same samples (the
#    encoders' float arithmetic goes through each system's C library, whose
#    last bits differ, and may pick other predictors for the same samples).
#    The plots too are byte-identical: their text comes from the outlines
#    built into the renderer;
#  - the demo groove (--demo), which is synthesised, not read;
#  - --help, the text the man page is made of: the same on both;
#  - paths: names with spaces and non-ASCII characters (input, output, stems
#    folder, plot, report), relative, and absolute with a drive letter
#    (Z:\...) on Windows;
#  - refusals: two damaged files from the renderer's own table get the same
#    one line (the path aside) and exit status 1 on both;
#  - cleanup (Windows only): a render with stems interrupted with Ctrl+C
#    (Wine turns SIGINT into the console's CTRL_C_EVENT) ends with
#    STATUS_CONTROL_C_EXIT and leaves no temporary file and no stems folder.
#    Wine cannot send Ctrl+Break (GenerateConsoleCtrlEvent fails for it) nor
#    close a console window (it has none here); the renderer's handler
#    treats those events as Ctrl+C.
#
#   tests/windows/run-render-tests.sh <linux-build-dir> <windows-x64-build-dir>
#
# The Wine prefix is the host tests' (<windows-x64-build-dir>/wine-prefix);
# the work folder <windows-x64-build-dir>/render-tests.
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 <linux-build-dir> <windows-x64-build-dir>" >&2
    exit 2
fi

here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"
linux_render="$(realpath "$1")/tools/render/quillanthorpe-render"
windows_build="$(realpath "$2")"
windows_render="$windows_build/tools/render/quillanthorpe-render.exe"
work="$windows_build/render-tests"

runner=run-render-tests
. "$here/host-tests-common.sh"

[ -x "$linux_render" ] || fail "no Linux renderer at $linux_render (build it with scripts/build.sh)"
[ -f "$windows_render" ] || fail "no Windows renderer at $windows_render (build it with scripts/build-windows.sh)"

wine_prefix "$windows_build/wine-prefix"

failures=0
checks=0
check_fail() { echo "FAIL: $*"; failures=$((failures + 1)); checks=$((checks + 1)); }
check_pass() { echo "ok:   $*"; checks=$((checks + 1)); }

rm -rf "$work"
mkdir -p "$work/inputs"
python3 "$source_dir/tools/material/groove.py" "$work/inputs/groove.wav" --bars 2 --seed 3
python3 "$here/../support/audio-files.py" inputs "$work/inputs/groove.wav" "$work/inputs"

# What a run printed, without the speed figure ("| 41.2x real time"), which
# depends on the machine, with Windows line ends as Linux ones, and the
# case's folder as each system names it (with the separator after it)
# replaced by "CASE/".
printed()
{
    local file="$1" case_dir="$2"
    sed -e 's/\r$//' -e 's/ | [0-9.]*x real time$//' \
        -e "s|$work/linux/$case_dir|CASE|g" \
        -e "s|$(windows_path "$work" | sed 's/\\/\\\\/g')\\\\windows\\\\$case_dir|CASE|g" \
        -e 's|CASE\\|CASE/|g' "$file"
}

# run_both <case> <input> <arguments...>: each renderer in a folder of its
# own holding a copy of the input (INPUT>NAME copies it under another name),
# the same relative names on both sides. "@HERE@/" in an argument stands for
# the case's folder as an absolute path: /... on Linux, Z:\...\ on Windows.
run_both()
{
    local name="$1" input="$2"
    shift 2
    local side here
    for side in linux windows; do
        mkdir -p "$work/$side/$name"
        [ -z "$input" ] || cp "$work/inputs/${input%%>*}" "$work/$side/$name/${input#*>}"
    done
    here="$work/linux/$name/"
    (cd "$work/linux/$name" && "$linux_render" "${@//@HERE@\//"$here"}" >../"$name".out 2>../"$name".err; echo $? >../"$name".status) || true
    here="$(windows_path "$work/windows/$name")\\"
    (cd "$work/windows/$name" && timeout -k 10 600 "$wine" "$windows_render" "${@//@HERE@\//"$here"}" >../"$name".out 2>../"$name".err; echo $? >../"$name".status) || true
}

# compare_case <case>: the same exit status, the same printed text, the same
# files (names and bytes) in the two folders.
compare_case()
{
    local name="$1" linux="$work/linux/$1" windows="$work/windows/$1"
    local status_linux status_windows
    status_linux="$(cat "$work/linux/$name.status")"
    status_windows="$(cat "$work/windows/$name.status")"
    [ "$status_linux" = "$status_windows" ] \
        && check_pass "$name: exit status $status_linux on both" \
        || check_fail "$name: exit status $status_linux on Linux, $status_windows on Windows"

    local stream label
    for stream in out err; do
        label="standard output"
        [ "$stream" = out ] || label="standard error"
        if diff <(printed "$work/linux/$name.$stream" "$name") <(printed "$work/windows/$name.$stream" "$name") >"$work/$name.$stream.diff"; then
            check_pass "$name: the same $label"
        else
            check_fail "$name: $label differs: $(head -c 600 "$work/$name.$stream.diff")"
        fi
    done

    local files_linux files_windows
    files_linux="$(cd "$linux" && find . -type f | sort)"
    files_windows="$(cd "$windows" && find . -type f | sort)"
    [ "$files_linux" = "$files_windows" ] \
        && check_pass "$name: the same files ($(tr '\n' ' ' <<<"$files_linux"))" \
        || check_fail "$name: Linux wrote $(tr '\n' ' ' <<<"$files_linux"), Windows $(tr '\n' ' ' <<<"$files_windows")"

    local file
    while IFS= read -r file; do
        [ -f "$windows/$file" ] || continue
        case "$file" in
            *.flac)
                python3 "$here/../support/audio-files.py" same-samples "$linux/$file" "$windows/$file" >"$work/$name.flac.diff" \
                    && check_pass "$name: ${file#./} holds the same samples" \
                    || check_fail "$name: ${file#./}: $(cat "$work/$name.flac.diff")" ;;
            *)
                cmp -s "$linux/$file" "$windows/$file" \
                    && check_pass "$name: ${file#./} byte-identical" \
                    || check_fail "$name: ${file#./} differs ($(cmp "$linux/$file" "$windows/$file" 2>&1 | head -n 1))" ;;
        esac
    done <<<"$files_linux"
}

# The table: each input with each setting.
inputs=(pcm24.wav float.wav pcm16.flac mono24.aiff vorbis.ogg)
settings=(
    "stems|out.wav --stems stems --threshold -30 --release 40 --ghosts 0.3 --plot plot.png"
    "flac|out.flac --hq off --clip off --boost 6 --trim -3"
    "auto|out.aiff --float --threshold auto --pops 0.5 --plot auto.png --save-preset auto.preset"
    "analyse|--analyse --json report.json --plot analysis.png"
)

for input in "${inputs[@]}"; do
    for setting in "${settings[@]}"; do
        name="${input%.*}-${setting%%|*}"
        read -r -a arguments <<<"${setting#*|}"
        # A float input cannot go into FLAC: both refuse it the same way.
        run_both "$name" "$input" "$input" "${arguments[@]}"
        compare_case "$name"
    done
done

run_both demo "" --demo demo
compare_case demo

run_both help "" --help
compare_case help

run_both paths-relative "pcm24.wav>drüms ドラム.wav" "drüms ドラム.wav" "out ü ドラム.wav" --stems "stëms ドラム" \
    --plot "plot ü.png" --save-preset "preset ü.preset"
compare_case paths-relative
run_both paths-drive "vorbis.ogg>drüms ドラム.ogg" --release 30 "@HERE@/drüms ドラム.ogg" "@HERE@/out ü.flac" \
    --stems "@HERE@/stëms ドラム" --plot "@HERE@/plot ü.png"
compare_case paths-drive
run_both paths-analyse "mono24.aiff>drüms ドラム.aiff" "@HERE@/drüms ドラム.aiff" --analyse --json "@HERE@/report ü.json"
compare_case paths-analyse

for input in channels-0x8000.wav data-ffffffff.wav; do
    name="refuse-${input%.wav}"
    run_both "$name" "$input" "$input" out.wav
    compare_case "$name"
    lines="$(printed "$work/windows/$name.err" "$name" | wc -l)"
    [ "$(cat "$work/windows/$name.status")" = 1 ] && [ "$lines" = 1 ] \
        && check_pass "$name: refused with exit status 1 and one line" \
        || check_fail "$name: exit status $(cat "$work/windows/$name.status") and $lines lines"
done

# Cleanup: Ctrl+C while the temporary files and the stems folder exist.
interrupted="$work/windows/interrupt"
mkdir -p "$interrupted"
python3 "$here/../support/audio-files.py" long "$work/inputs/groove.wav" "$interrupted/long.wav" 8
(cd "$interrupted" && exec "$wine" "$windows_render" long.wav out.wav --stems stems --plot plot.png \
    >../interrupt.out 2>../interrupt.err) &
render=$!
for _ in $(seq 1 600); do
    [ "$(find "$interrupted/stems" -name '.*' 2>/dev/null | wc -l)" -eq 3 ] && break
    sleep 0.1
done
before="$(cd "$interrupted" && find . | sort | tr '\n' ' ')"
kill -INT "$render"
status=0
wait "$render" || status=$?
after="$(cd "$interrupted" && find . | sort | tr '\n' ' ')"
[[ "$before" == *"stems/.pops.wav."*".render-part"* ]] \
    && check_pass "interrupt: Ctrl+C came while the render was writing: $before" \
    || check_fail "interrupt: the render was not writing its stems when interrupted: $before"
[ "$status" = 58 ] \
    && check_pass "interrupt: exit status 58 (STATUS_CONTROL_C_EXIT, 0xC000013A)" \
    || check_fail "interrupt: exit status $status, not 58; $(head -c 300 "$work/windows/interrupt.err")"
[ "$after" = ". ./long.wav " ] \
    && check_pass "interrupt: no temporary file, no stems folder left" \
    || check_fail "interrupt: left behind: $after"

echo "$runner: $((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ] || exit 1
