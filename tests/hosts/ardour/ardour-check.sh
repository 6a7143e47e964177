#!/usr/bin/env bash
# Quillanthorpe in a real host: Ardour 7.3 (Debian's ardour package), run
# headless through its Lua session tool ardour7-lua with the dummy audio
# backend. For each format (LV2, VST 3, VST 2) the built plug-in is scanned by
# Ardour's own scanners, put on a track behind a test generator, set up and
# automated, exported, saved, reopened at another engine block size and
# exported again. Checked:
#   - Ardour's scanners find the VST 3 and VST 2 modules, with name and vendor;
#   - the parameters Ardour lists (names, ranges, defaults, switches);
#   - the exported audio equals, bit for bit, what the project's renderer
#     (quillanthorpe-render) makes of the generator's signal with the same
#     settings, before and after each automated Ghosts step: the steps fall
#     inside Ardour's blocks, so VST 3 hears them at their sample;
#   - the formats export the same bits;
#   - the reopened session restores every value and exports the same bits at
#     a block size of 256 as the first session did at 1024;
#   - LV2 and VST 3: Ardour finds the factory presets (in the LV2 bundle, and
#     as .vstpreset files in the user's VST 3 preset folder, where
#     scripts/run.sh puts them), each one loads with the values it names, and
#     a preset written by the renderer's --save-preset (VST 3) or a factory
#     preset (LV2), loaded in Ardour, exports the bits the renderer makes
#     with the same settings typed in.
#
#   tests/hosts/ardour/ardour-check.sh [BUILD_DIR]       (default: build)
#
# Needs ardour (apt-get install --no-install-recommends ardour), python3, and
# the plug-ins and the renderer built in BUILD_DIR. KEEP=1 keeps the scratch
# folder (sessions, exports, logs); FORMATS="VST3" checks fewer formats;
# CHANNELS=1 runs it all on a mono track (the generator's left channel, the
# track's one channel straight to the master's left), where the renderer's
# output for the stereo file with a silent right channel is its output for
# the mono signal.
#
# Ardour's own crashes: Ardour 7.3 dies of glibc heap corruption (SIGABRT) or
# SIGSEGV in one process in four or five when run this way, with or without any
# plug-in in the session: mostly after the export, when Lua's garbage
# collector frees the export object, sometimes during the export. Each step is one Ardour process
# (Ardour cannot export twice in one); session.lua prints "check: done" once
# the step's export (and save) is complete. A process that dies after that
# line has done its work: its files are checked like any other and the death
# is reported and counted. A process that dies before it is run again, up to
# ATTEMPTS times (default 4); the check fails when every attempt dies. Any
# other failure (a Lua error, an export Ardour refuses) fails at once.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(realpath "${1:-$here/../../../build}")"
artefacts="$build/Quillanthorpe_artefacts/Release"
render="$build/tools/render/quillanthorpe-render"
attempts="${ATTEMPTS:-4}"
read -ra formats <<<"${FORMATS:-LV2 VST3 VST2}"

period=1024          # engine block size of the first session
reopen_period=256    # and of the reopened one
frames=96000         # two seconds at 48 kHz
steps=(27075 70325)  # Ghosts 1 -> 0 -> 1, inside blocks of both sizes, on Ardour's tick grid
settings=(--trim -3 --threshold -20 --release 63.25 --boost 3)

fail() {
    echo "ardour check: FAILED: $*" >&2
    exit 1
}

step() {
    echo "--- ardour check: $*"
}

command -v ardour7-lua >/dev/null || fail "ardour7-lua not found (apt-get install --no-install-recommends ardour)"
command -v python3 >/dev/null || fail "python3 not found"
presets="$build/factory-presets"
for f in "$artefacts/LV2/Quillanthorpe.lv2/Quillanthorpe.so" "$presets/parameters.txt" \
         "$artefacts/VST3/Quillanthorpe.vst3/Contents/x86_64-linux/Quillanthorpe.so" \
         "$artefacts/VST/Quillanthorpe.so" "$render"; do
    [ -f "$f" ] || fail "$f is not built"
done

work="$(mktemp -d)"
cleanup() {
    local status=$?
    [ "$status" -eq 0 ] || echo "ardour check: FAILED (exit status $status); logs in $work" >&2
    [ "$status" -ne 0 ] || [ "${KEEP:-0}" = 1 ] || rm -rf "$work"
    [ "${KEEP:-0}" != 1 ] || echo "ardour check: files kept in $work"
    exit $status
}
trap cleanup EXIT

# A scratch HOME: Ardour's configuration, scan cache and scripts live there.
export HOME="$work/home"
mkdir -p "$HOME/.config/ardour7/scripts" "$HOME/.config/ardour7/export"
cp "$here/check-hits.lua" "$HOME/.config/ardour7/scripts/"
cp "$here/float-wav.format" "$here/float-wav.preset" "$HOME/.config/ardour7/export/"
# Copies of the built plug-ins, dated a minute back: Ardour takes a scan
# result for a module only when the module is older than the result, which a
# module built (or copied) in the same second is not. Only these plug-ins
# (and Ardour's own) are found.
plugins="$work/plugins"
mkdir -p "$plugins"
cp -r "$artefacts/LV2" "$artefacts/VST3" "$artefacts/VST" "$plugins/"
find "$plugins" -exec touch -d '1 minute ago' {} +
export LV2_PATH="$plugins/LV2" VST3_PATH="$plugins/VST3" LXVST_PATH="$plugins/VST"
# The factory presets where run.sh installs them, with one more that the
# renderer saves (below).
user_presets="$HOME/.vst3/presets/Orrin Tallowe/Quillanthorpe"
mkdir -p "$user_presets"
cp "$presets"/vst3/*.vstpreset "$user_presets/"

wavdiff() { python3 "$here/wavdiff.py" "$@"; }
crashes_after=0
crashes_before=0

# differs A.wav B.wav [FROM TO]: true when the files (or the frames) differ.
differs() {
    local status=0
    wavdiff "$@" >/dev/null || status=$?
    [ "$status" -le 1 ] || fail "wavdiff $*: exit status $status"
    [ "$status" -eq 1 ]
}

# ardour_step MODE LABEL SESSION VAR=value...: one session.lua process in
# mode MODE (input, setup or reopen) on the session folder SESSION, with the
# other settings in the environment, as described above. Writes
# $work/logs/LABEL.ATTEMPT.txt; input and setup start every attempt without
# the session folder.
ardour_step() {
    local mode="$1" label="$2" session="$3" attempt status log
    shift 3
    mkdir -p "$work/logs"
    for attempt in $(seq 1 "$attempts"); do
        log="$work/logs/$label.$attempt.txt"
        status=0
        [ "$mode" = reopen ] || rm -rf "$session"
        env CHECK_MODE="$mode" CHECK_SESSION="$session" "$@" timeout 300 ardour7-lua "$here/session.lua" >"$log" 2>&1 || status=$?
        if grep -qx 'check: done' "$log"; then
            [ "$status" -eq 0 ] && return 0
            [ "$status" -ge 128 ] || fail "$label: exit status $status after its work (log: $log)"
            crashes_after=$((crashes_after + 1))
            echo "$label: Ardour died (signal $((status - 128))) after finishing the step: $(tail -n 1 "$log")"
            return 0
        fi
        if [ "$status" -lt 124 ]; then
            tail -n 20 "$log" >&2
            fail "$label: exit status $status (log: $log)"
        fi
        crashes_before=$((crashes_before + 1))
        echo "$label: Ardour died (exit status $status) before finishing, attempt $attempt of $attempts: $(tail -n 1 "$log")"
    done
    fail "$label: Ardour died in all $attempts attempts"
}

# ---------------------------------------------------------------------------
step "Ardour's scanners"
export LD_LIBRARY_PATH=/usr/lib/ardour7
/usr/lib/ardour7/ardour-vst3-scanner -v -f "$plugins/VST3/Quillanthorpe.vst3" >"$work/vst3-scan.txt" 2>&1 \
    || fail "VST 3 scanner: exit status $? ($work/vst3-scan.txt)"
grep -q '<VST3Info .*name="Quillanthorpe" vendor="Orrin Tallowe" category="Fx"' "$work/vst3-scan.txt" \
    || fail "the VST 3 scanner does not list Quillanthorpe by Orrin Tallowe ($work/vst3-scan.txt)"
/usr/lib/ardour7/ardour-vst-scanner -v -f "$plugins/VST/Quillanthorpe.so" >"$work/vst2-scan.txt" 2>&1 \
    || fail "VST 2 scanner: exit status $? ($work/vst2-scan.txt)"
grep -q '<VST2Info id="1282814820" name="Quillanthorpe" creator="Orrin Tallowe"' "$work/vst2-scan.txt" \
    || fail "the VST 2 scanner does not list Quillanthorpe by Orrin Tallowe ($work/vst2-scan.txt)"
unset LD_LIBRARY_PATH
echo "both found"

# ---------------------------------------------------------------------------
step "the generator's signal, and the renderer's result for it"
common=(CHECK_OUT="$work/out" CHECK_FRAMES="$frames" CHECK_STEPS="${steps[0]},${steps[1]}" CHECK_CHANNELS="${CHANNELS:-2}")
ardour_step input input "$work/sessions/input" CHECK_NAME=input CHECK_PERIOD="$period" "${common[@]}"
"$render" "$work/out/input.wav" "$work/ghosts-on.wav" --float --quiet "${settings[@]}"
"$render" "$work/out/input.wav" "$work/ghosts-off.wav" --float --quiet "${settings[@]}" --ghosts 0
# The settings and the steps must change the signal, or nothing is checked.
differs "$work/out/input.wav" "$work/ghosts-on.wav" || fail "the settings leave the signal as it is"
differs "$work/ghosts-on.wav" "$work/ghosts-off.wav" "${steps[0]}" "${steps[1]}" \
    || fail "Ghosts at 0 changes nothing between the steps"

for format in "${formats[@]}"; do
    # -----------------------------------------------------------------------
    step "$format: set up, automated, exported and saved at a block size of $period"
    ardour_step setup "$format-setup" "$work/sessions/$format" CHECK_FORMAT="$format" \
        CHECK_NAME="$format-setup" CHECK_PERIOD="$period" "${common[@]}"
    log="$(ls "$work/logs/$format-setup".*.txt | tail -n 1)"

    grep '^param ' "$log" >"$work/$format-parameters.txt" || true
    diff -u "$here/parameters-$format.txt" "$work/$format-parameters.txt" \
        || fail "$format: the parameters Ardour lists are not the expected ones"

    out="$work/out/$format-setup.wav"
    wavdiff "$work/ghosts-on.wav" "$out" 0 "${steps[0]}" \
        || fail "$format: before the first step the export is not the renderer's"
    wavdiff "$work/ghosts-off.wav" "$out" "${steps[0]}" "${steps[1]}" \
        || fail "$format: between the steps (Ghosts 0) the export is not the renderer's"
    wavdiff "$work/ghosts-on.wav" "$out" "${steps[1]}" "$frames" \
        || fail "$format: after the second step the export is not the renderer's"
    [ "$format" = "${formats[0]}" ] || wavdiff "$work/out/${formats[0]}-setup.wav" "$out" \
        || fail "$format: the export is not the ${formats[0]} export"

    # -----------------------------------------------------------------------
    step "$format: reopened at a block size of $reopen_period"
    ardour_step reopen "$format-reopen" "$work/sessions/$format" CHECK_FORMAT="$format" \
        CHECK_NAME="$format-reopen" CHECK_PERIOD="$reopen_period" "${common[@]}"
    reopen_log="$(ls "$work/logs/$format-reopen".*.txt | tail -n 1)"
    grep -qx "block size $reopen_period" "$reopen_log" || fail "$format: the reopened session does not run at $reopen_period"
    diff -u <(grep '^value ' "$log") <(grep '^value ' "$reopen_log") \
        || fail "$format: the reopened session does not hold the values set"
    wavdiff "$out" "$work/out/$format-reopen.wav" \
        || fail "$format: the reopened session does not export the same bits"
    echo "$format: parameters, values, automation, save and reopen as expected"
done

# ---------------------------------------------------------------------------
# The factory presets: their labels, and the values each one gives as the
# format shows them (LV2: the ports' values; VST 3: the normalised values the
# plug-in reports, then the host's bypass, off).
mapfile -t preset_labels < <(cut -f1 "$presets/parameters.txt" | uniq)
"$render" --preset "Tight Snare" --save-preset "$user_presets/Saved By The Renderer.vstpreset" --quiet
"$render" "$work/out/input.wav" "$work/tight-snare.wav" --float --quiet --threshold -16 --release 4 --ghosts 0.35
differs "$work/out/input.wav" "$work/tight-snare.wav" || fail "the Tight Snare settings leave the signal as it is"

for format in "${formats[@]}"; do
    [ "$format" != VST2 ] || continue
    step "$format: the factory presets"
    if [ "$format" = LV2 ]; then
        last="Tight Snare"
        column=3
    else
        last="Saved By The Renderer"
        column=4
    fi
    list="$(printf '%s;' "${preset_labels[@]}")$last"
    ardour_step presets "$format-presets" "$work/sessions/$format-presets" CHECK_FORMAT="$format" \
        CHECK_PRESETS="$list" CHECK_NAME="$format-presets" CHECK_PERIOD="$period" "${common[@]}"
    log="$(ls "$work/logs/$format-presets".*.txt | tail -n 1)"

    for label in "${preset_labels[@]}" "$last"; do
        grep -qxF "found preset $label" "$log" || fail "$format: Ardour does not find the preset $label (log: $log)"
    done
    expected="$work/$format-preset-values.txt"
    for label in "${preset_labels[@]}" "$last"; do
        source_label="$label"
        [ "$label" != "Saved By The Renderer" ] || source_label="Tight Snare"
        awk -F'\t' -v p="$source_label" -v l="$label" -v c="$column" '$1 == p { print "preset " l ": " $2 " " $c }' \
            "$presets/parameters.txt"
        [ "$format" = LV2 ] || echo "preset $label: Bypass 0"
    done >"$expected"
    diff -u "$expected" <(grep '^preset ' "$log") || fail "$format: the presets do not give the values they name"
    wavdiff "$work/tight-snare.wav" "$work/out/$format-presets.wav" \
        || fail "$format: the export with the $last preset is not the renderer's with the same settings"
    echo "$format: ${#preset_labels[@]} factory presets found and loaded; $last exports the renderer's bits"
done

echo "ardour check: passed; Ardour died $crashes_after time(s) after finishing a step and $crashes_before time(s) before (those steps were run again)"
