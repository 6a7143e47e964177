#!/usr/bin/env bash
# scripts/run.sh as a new user runs it: twice in a row, in a fresh clone of
# this repository, with a home folder of its own (the plug-ins, the presets
# and Ardour-free hosts' folders go there). Checks that
#   - both runs end well, and the second makes the demo afresh;
#   - the plug-ins, the LV2 bundle with its presets and the VST 3 presets are
#     where Linux hosts look;
#   - run.sh installed nothing the tests alone need: no foreign dpkg
#     architecture and no apt source were added, and none of the packages of
#     scripts/install-deps.sh's full set beyond its --run set that were
#     missing before is there after.
#
#   tests/run/run-twice.sh
#
# Needs root or sudo (run.sh installs packages). It installs ccache first,
# before it notes what the machine holds, and keeps the real home folder's
# compiler cache: the build here fills it for the test bench's builds.
set -euo pipefail

repo="$(cd "$(dirname "$0")/../.." && pwd)"

fail() {
    echo "run.sh test: FAILED: $*" >&2
    exit 1
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if ! command -v ccache >/dev/null; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=1800 install -y --no-install-recommends ccache \
        || { $sudo apt-get -q update && $sudo env DEBIAN_FRONTEND=noninteractive apt-get -q install -y --no-install-recommends ccache; }
fi
CCACHE_DIR="$(ccache --get-config cache_dir)"
export CCACHE_DIR

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# The machine before: foreign architectures, apt sources, and which of the
# packages only the tests need are missing.
mapfile -t test_only < <(comm -23 <("$repo/scripts/install-deps.sh" --list | sort -u) \
                                  <("$repo/scripts/install-deps.sh" --list --run | sort -u))
missing_before=()
for p in "${test_only[@]}"; do
    installed "$p" || missing_before+=("$p")
done
architectures_before="$(dpkg --print-foreign-architectures)"
sources_before="$(ls /etc/apt/sources.list.d/)"

git clone -q "$repo" "$work/clone"
export HOME="$work/home"
mkdir -p "$HOME"

demo="$work/clone/demo"
for run in 1 2; do
    echo "--- run.sh test: run $run"
    started=$SECONDS
    (cd "$work/clone" && ./scripts/run.sh) >"$work/run-$run.log" 2>&1 \
        || { tail -n 30 "$work/run-$run.log"; fail "run $run of scripts/run.sh ended with an error"; }
    echo "run $run took $((SECONDS - started)) s"
    for file in groove.wav pops.wav ghosts.wav mix.wav plot.png; do
        [ -s "$demo/$file" ] || fail "run $run made no $demo/$file"
    done
    if [ "$run" = 1 ]; then
        touch -d '1 hour ago' "$demo"/*
    else
        [ -z "$(find "$demo" -type f ! -newermt '10 minutes ago')" ] || fail "run 2 did not make the demo afresh"
    fi
done

echo "--- run.sh test: what hosts find"
for path in ".vst3/Quillanthorpe.vst3/Contents/$(uname -m)-linux/Quillanthorpe.so" .vst/Quillanthorpe.so \
            .lv2/Quillanthorpe.lv2/Quillanthorpe.so .lv2/Quillanthorpe.lv2/manifest.ttl .lv2/Quillanthorpe.lv2/presets.ttl \
            ".vst3/presets/Orrin Tallowe/Quillanthorpe/Tight Snare.vstpreset"; do
    [ -f "$HOME/$path" ] || fail "~/$path is missing"
done
presets=("$HOME/.vst3/presets/Orrin Tallowe/Quillanthorpe"/*.vstpreset)
[ "${#presets[@]}" -eq "$(grep -c 'a pset:Preset' "$HOME/.lv2/Quillanthorpe.lv2/presets.ttl")" ] \
    || fail "${#presets[@]} VST 3 presets, but the LV2 bundle holds another number"

echo "--- run.sh test: what it installed"
[ "$(dpkg --print-foreign-architectures)" = "$architectures_before" ] \
    || fail "run.sh changed dpkg's foreign architectures to: $(dpkg --print-foreign-architectures | tr '\n' ' ')"
[ "$(ls /etc/apt/sources.list.d/)" = "$sources_before" ] || fail "run.sh changed /etc/apt/sources.list.d"
for p in "${missing_before[@]}"; do
    ! installed "$p" || fail "run.sh installed $p, which only the tests need"
done
echo "of the ${#test_only[@]} packages only the tests need, ${#missing_before[@]} were missing before and still are"
echo "run.sh test: passed"
