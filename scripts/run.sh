#!/usr/bin/env bash
# Sets everything up, builds the plug-ins, installs them where Linux hosts look
# for them, and renders the demo groove into its Pops, Ghosts and a plot.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh

artefacts=build/Quillanthorpe_artefacts/Release
mkdir -p "$HOME/.vst3" "$HOME/.vst" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Quillanthorpe.vst3" "$HOME/.lv2/Quillanthorpe.lv2"
cp -r "$artefacts/VST3/Quillanthorpe.vst3" "$HOME/.vst3/"
cp "$artefacts/VST/Quillanthorpe.so" "$HOME/.vst/Quillanthorpe.so"
cp -r "$artefacts/LV2/Quillanthorpe.lv2" "$HOME/.lv2/"
echo "Installed $HOME/.vst3/Quillanthorpe.vst3, $HOME/.vst/Quillanthorpe.so and $HOME/.lv2/Quillanthorpe.lv2"

demo_dir="$PWD/demo"
build/tools/render/quillanthorpe-render --demo "$demo_dir"
