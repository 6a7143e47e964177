#!/usr/bin/env bash
# Quillanthorpe in a real host: Qtractor 0.9.31 (Debian's qtractor package),
# headless, with JACK's dummy backend. One session holds six stereo audio
# tracks, each playing the demo groove (padded with a second of silence at
# both ends, which Qtractor's clip fades fall on) through one plug-in
# instance into an output bus of its own: the CLAP, LV2 and VST 2 plug-ins
# (Qtractor 0.9.31 is built without VST 3), each at its defaults and at
# settings away from them. A JACK client of this check (capture.c) starts
# the transport and records all six buses at once. Checked:
#   - every track's recording equals, bit for bit, what the project's
#     renderer makes of the file with the same settings;
#   - the session, saved by Qtractor (SIGUSR1) and opened again in a new
#     Qtractor, plays the same bits.
# The settings reach the plug-ins as each format's users' sessions carry
# them: for CLAP the plug-in's state (Qtractor 0.9.31 drops CLAP parameter
# values from a session as it loads it; the state extension carries them),
# for VST 2 the plug-in's chunk, for LV2 the control ports' values.
#
#   tests/hosts/qtractor/qtractor-check.sh [BUILD_DIR]    (default: build)
#
# Needs qtractor, jackd2 and libjack-jackd2-dev, libasound2-dev, gcc,
# python3 (scripts/install-deps.sh installs them) and the plug-ins and the
# renderer built in BUILD_DIR. KEEP=1 keeps the scratch folder.
#
# This machine has no ALSA sequencer, without which Qtractor will not start
# its engine: fakeseq.c, preloaded, stands in for it. An xrun (the JACK
# server, which runs without real-time priority, missing a period) shifts
# Qtractor's timeline and spoils a recording: a run with one is made again,
# up to ATTEMPTS times (default 3).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(realpath "${1:-$here/../../../build}")"
artefacts="$build/Quillanthorpe_artefacts/Release"
render="$build/tools/render/quillanthorpe-render"
attempts="${ATTEMPTS:-3}"

rate=44100      # the demo groove's
period=1024
settings=(--trim -3 --threshold -20 --release 63.25 --boost 3 --ghosts 0.35 --hq off)
# The same settings as the LV2 control ports' plain values (ports 4 to 12 are
# the parameters in the plug-in's order).
lv2_ports="5=0,6=-3,7=-20,8=63.25,10=0.35,11=3"

fail() {
    echo "qtractor check: FAILED: $*" >&2
    exit 1
}

step() {
    echo "--- qtractor check: $*"
}

for tool in qtractor jackd jack_lsp gcc python3 pkg-config; do
    command -v "$tool" >/dev/null || fail "$tool not found (scripts/install-deps.sh installs what this check needs)"
done
pkg-config --exists jack alsa || fail "the JACK and ALSA headers are missing (libjack-jackd2-dev, libasound2-dev)"
clap="$artefacts/CLAP/Quillanthorpe.clap"
vst2="$artefacts/VST/Quillanthorpe.so"
for f in "$clap" "$vst2" "$artefacts/LV2/Quillanthorpe.lv2/Quillanthorpe.so" "$render"; do
    [ -f "$f" ] || fail "$f is not built"
done
qtractor_version="$(dpkg-query -W -f='${Version}' qtractor)"
jack_version="$(dpkg-query -W -f='${Version}' jackd2)"
echo "qtractor check: Qtractor $qtractor_version, JACK $jack_version (dummy backend, $rate Hz, periods of $period)"

work="$(mktemp -d)"
jackd_pid="" qtractor_pid=""
cleanup() {
    local status=$?
    [ -z "$qtractor_pid" ] || kill -9 "$qtractor_pid" 2>/dev/null || true
    [ -z "$jackd_pid" ] || kill "$jackd_pid" 2>/dev/null || true
    if [ "$status" -ne 0 ] || [ "${KEEP:-0}" = 1 ]; then
        echo "qtractor check: scratch folder $work" >&2
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT

gcc -O2 -std=gnu11 -Wall -Wextra -Werror -shared -fPIC -o "$work/libfakeseq.so" "$here/fakeseq.c" \
    $(pkg-config --cflags --libs alsa)
gcc -O2 -std=c11 -Wall -Wextra -Werror -o "$work/capture" "$here/capture.c" $(pkg-config --cflags --libs jack) -lpthread

# ---------------------------------------------------------------------------
step "the clip and the renderer's results"
"$render" --demo "$work/demo" --quiet
python3 "$here/../wavs.py" pad "$work/demo/groove.wav" "$work/clip.wav" 1
frames="$(python3 "$here/../wavs.py" frames "$work/clip.wav")"
"$render" "$work/clip.wav" "$work/expected-defaults.wav" --quiet
"$render" "$work/clip.wav" "$work/expected-settings.wav" "${settings[@]}" --quiet
"$render" --save-preset "$work/settings.chunk" "${settings[@]}" --quiet
python3 "$here/../wavs.py" compare "$work/expected-defaults.wav" "$work/clip.wav" >/dev/null \
    && fail "the defaults leave the groove unchanged: the check could not tell a plug-in that passes it through"
python3 "$here/../wavs.py" compare "$work/expected-settings.wav" "$work/expected-defaults.wav" >/dev/null \
    && fail "the settings sound as the defaults do: the check could not tell settings that never arrived"

tracks=(clap clap-settings lv2 lv2-settings vst2 vst2-settings)
mkdir -p "$work/session"
python3 "$here/session.py" "$work/session/check.qtr" "$work/clip.wav" "$frames" "$rate" \
    "clap:CLAP:$clap:-" "clap-settings:CLAP:$clap:state=$work/settings.chunk" \
    "lv2:LV2:urn:orrin-tallowe:quillanthorpe:-" "lv2-settings:LV2:urn:orrin-tallowe:quillanthorpe:params=$lv2_ports" \
    "vst2:VST:$vst2:-" "vst2-settings:VST:$vst2:chunk=$work/settings.chunk"

# ---------------------------------------------------------------------------
server="quillanthorpe-check-$$"
export JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen
export LV2_PATH="$artefacts/LV2" VST2_PATH="$artefacts/VST" LXVST_PATH="$artefacts/VST" CLAP_PATH="$artefacts/CLAP"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
jackd -n "$server" --no-realtime -d dummy -r "$rate" -p "$period" >"$work/jackd.log" 2>&1 &
jackd_pid=$!
for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
jack_lsp >/dev/null 2>&1 || fail "the JACK server did not start (see $work/jackd.log)"

ports=()
for t in "${tracks[@]}"; do ports+=("Qtractor:$t/out_1" "Qtractor:$t/out_2"); done

start_qtractor() {
    LD_PRELOAD="$work/libfakeseq.so" qtractor "$work/session/check.qtr" >>"$work/qtractor.log" 2>&1 &
    qtractor_pid=$!
    local last="${ports[${#ports[@]} - 1]}"
    for _ in $(seq 300); do
        jack_lsp 2>/dev/null | grep -qxF "$last" && return 0
        kill -0 "$qtractor_pid" 2>/dev/null || fail "Qtractor ended before its ports appeared (see $work/qtractor.log)"
        sleep 0.1
    done
    fail "Qtractor's bus ports did not appear (see $work/qtractor.log)"
}

stop_qtractor() {
    kill "$qtractor_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$qtractor_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$qtractor_pid" 2>/dev/null || true
    wait "$qtractor_pid" 2>/dev/null || true
    qtractor_pid=""
}

# record <name>: the six buses into <name>.wav, made again after an xrun.
record() {
    local attempt
    for attempt in $(seq "$attempts"); do
        "$work/capture" "$work/$1.wav" "$((frames + 2 * rate))" 120 "${ports[@]}" | tee "$work/$1.log" && return 0
        grep -q ' 0 xruns' "$work/$1.log" && fail "the recording $1 is incomplete"
        echo "qtractor check: an xrun spoilt recording $1 (attempt $attempt of $attempts)"
    done
    fail "every attempt at recording $1 had an xrun"
}

check_recording() {
    local t channel=0
    for t in "${tracks[@]}"; do
        local expected="$work/expected-defaults.wav"
        [[ "$t" == *-settings ]] && expected="$work/expected-settings.wav"
        python3 "$here/../wavs.py" compare "$work/$1.wav" "$expected" "$channel" >"$work/compare.txt" \
            || fail "$1, track $t: $(cat "$work/compare.txt")"
        echo "qtractor check: $1, $t: $(cat "$work/compare.txt")"
        channel=$((channel + 2))
    done
}

step "the session in Qtractor"
start_qtractor
record first
check_recording first

step "saved by Qtractor, opened again"
cp "$work/session/check.qtr" "$work/as-written.qtr"
kill -USR1 "$qtractor_pid"
for _ in $(seq 100); do cmp -s "$work/session/check.qtr" "$work/as-written.qtr" || break; sleep 0.1; done
cmp -s "$work/session/check.qtr" "$work/as-written.qtr" && fail "Qtractor did not save the session on SIGUSR1"
sleep 0.5
stop_qtractor
for key in state chunk; do
    grep -q "<config key=\"$key\">" "$work/session/check.qtr" || fail "the saved session keeps no plug-in $key"
done
start_qtractor
record reopened
check_recording reopened
stop_qtractor

echo "qtractor check: passed (Qtractor $qtractor_version: CLAP, LV2 and VST 2 at their defaults and with settings, the renderer's bits, also after saving and reopening)"
