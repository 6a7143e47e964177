#!/usr/bin/env bash
# Sets everything up, builds the plug-ins, installs them where Linux hosts look
# for them, and renders the demo groove into its Pops, Ghosts and a plot.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh

artefacts=build/Quillanthorpe_artefacts/Release
mkdir -p "$HOME/.vst3" "$HOME/.vst"
rm -rf "$HOME/.vst3/Quillanthorpe.vst3"
cp -r "$artefacts/VST3/Quillanthorpe.vst3" "$HOME/.vst3/"
cp "$artefacts/VST/Quillanthorpe.so" "$HOME/.vst/Quillanthorpe.so"
echo "Installed $HOME/.vst3/Quillanthorpe.vst3 and $HOME/.vst/Quillanthorpe.so"

demo_dir="$PWD/demo"
build/tools/render/quillanthorpe-render --demo "$demo_dir"
