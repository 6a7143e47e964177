#!/usr/bin/env bash
# Two builds against each other, output for output: for a change that must
# move no bit (a restructuring, a faster loop), everything the faces make.
#
#   tools/measure/compare-builds.sh OLD_BUILD NEW_BUILD [OLD_WEB NEW_WEB]
#
# OLD_BUILD and NEW_BUILD are build folders of scripts/build.sh (the old one
# kept, say, from a checkout of the commit before); OLD_WEB and NEW_WEB the
# matching build-web folders of scripts/build-web.sh.
#
#  - the renderer: the recorded groove and the programmed drums in seven
#    settings (defaults, a full set, HQ off with Clip off, the unity settings,
#    --threshold auto, bypass, irregular block sizes), each with the stems, a
#    plot and the analysis report as JSON, and float, 16-bit, 24-bit, AIFF and
#    FLAC renders; every file compared byte for byte (FLAC: its samples);
#  - the plug-ins: NEW's host_tests and lv2_tests run against OLD's VST 2,
#    VST 3 and LV2 modules: every result compared bit for bit with NEW's own
#    processor, in every block partition;
#  - the web engine (when both are given): the same renders made by both
#    engines in Node, byte for byte.
#
# Prints what it compared and exits non-zero at the first difference.
set -euo pipefail

[ $# -eq 2 ] || [ $# -eq 4 ] || { echo "usage: tools/measure/compare-builds.sh OLD_BUILD NEW_BUILD [OLD_WEB NEW_WEB]" >&2; exit 2; }
old="$(realpath "$1")" new="$(realpath "$2")"
here="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

material=("$new/tests/material/groove.wav" "$new/tests/material/programmed.wav")
settings=(
    ""
    "--threshold -24 --release 40 --ghosts 0.3 --trim -3 --boost 2"
    "--hq off --clip off --pops 0.5"
    "--pops 1 --ghosts 1 --hq off --clip off"
    "--threshold auto --ghosts 0.3"
    "--bypass"
    "--block 7 --threshold -30"
)

# render <build> <folder> <input> <settings...>: every output of one set of
# settings, and each run's exit status and messages (refusals compare too).
render() {
    local build="$1" dir="$2" input="$3"
    shift 3
    mkdir -p "$dir"
    local renderer="$build/tools/render/quillanthorpe-render" run
    for run in "out.wav --stems stems --plot plot.png" "--analyse --json report.json" "float.wav --float" "out.aiff" "out.flac"; do
        # shellcheck disable=SC2086 # the words of each run
        local status=0
        (cd "$dir" && "$renderer" "$input" $run --quiet "$@" >>log.txt 2>&1) || status=$?
        echo "status $status" >>"$dir/log.txt"
    done
    [ ! -f "$dir/out.flac" ] || (cd "$dir" && "$renderer" out.flac out.flac.wav --bypass --float --quiet)
}

files=0
for input in "${material[@]}"; do
    for i in "${!settings[@]}"; do
        # shellcheck disable=SC2086 # the settings are words
        render "$old" "$work/old/$i-$(basename "$input")" "$input" ${settings[$i]}
        # shellcheck disable=SC2086
        render "$new" "$work/new/$i-$(basename "$input")" "$input" ${settings[$i]}
    done
done

while IFS= read -r file; do
    case "$file" in *.flac) continue ;; esac   # compared through their decoded samples
    cmp "$work/old/$file" "$work/new/$file" || { echo "compare-builds: the renderer's $file differs"; exit 1; }
    files=$((files + 1))
done < <(cd "$work/old" && find . -type f | sort)
[ "$(cd "$work/old" && find . -type f | sort)" = "$(cd "$work/new" && find . -type f | sort)" ] \
    || { echo "compare-builds: the renderers wrote different files"; exit 1; }
echo "compare-builds: the renderer: $files files the same bytes (FLAC as its samples)"

QUILLANTHORPE_TEST_VST2="$(find "$old/Quillanthorpe_artefacts" -path '*/VST/Quillanthorpe.so')" \
QUILLANTHORPE_TEST_VST3="$(find "$old/Quillanthorpe_artefacts" -maxdepth 3 -name Quillanthorpe.vst3)" \
    "$new/tests/host/host_tests" --gtest_brief=1 >"$work/host.log" 2>&1 \
    || { tail -n 30 "$work/host.log"; echo "compare-builds: the old VST 2 or VST 3 module differs from the new processor"; exit 1; }
QUILLANTHORPE_TEST_LV2="$(find "$old/Quillanthorpe_artefacts" -maxdepth 3 -name Quillanthorpe.lv2)" \
    "$new/tests/lv2/lv2_tests" --gtest_brief=1 >"$work/lv2.log" 2>&1 \
    || { tail -n 30 "$work/lv2.log"; echo "compare-builds: the old LV2 module differs from the new processor"; exit 1; }
echo "compare-builds: the old VST 2, VST 3 and LV2 modules give the new processor's bits ($(grep -c '' "$work/host.log") + $(grep -c '' "$work/lv2.log") lines of test output, no failure)"

if [ $# -eq 4 ]; then
    node "$here/tools/measure/compare-engines.mjs" "$(realpath "$3")" "$(realpath "$4")" "${material[@]}"
fi
