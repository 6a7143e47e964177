#!/usr/bin/env bash
# For a user: installs the Debian packages that building the plug-ins and the
# renderer needs (scripts/install-deps.sh --run: compilers, CMake, JUCE and
# its build dependencies, the LV2 and libsndfile headers; nothing for the
# tests), builds the plug-ins, the renderer and the factory presets in
# build/, installs the plug-ins and the presets in your home folder, where
# Linux hosts look, and renders the demo groove into demo/ (made afresh on
# every run).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --run
source scripts/compiler-cache.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUILLANTHORPE_BUILD_TESTS=OFF -DQUILLANTHORPE_BUILD_TOOLS=ON \
    -DQUILLANTHORPE_BUILD_BENCHMARKS=OFF -DQUILLANTHORPE_BUILD_PACKAGE=OFF "${launcher[@]}"
cmake --build build -j "$(nproc)" --target Quillanthorpe_VST3 Quillanthorpe_VST Quillanthorpe_LV2 \
    Quillanthorpe_CLAP QuillanthorpeRender QuillanthorpeFactoryPresetFiles

artefacts=build/Quillanthorpe_artefacts/Release
vst3_presets="$HOME/.vst3/presets/Orrin Tallowe/Quillanthorpe"
mkdir -p "$HOME/.vst3" "$HOME/.vst" "$HOME/.lv2" "$HOME/.clap" "$vst3_presets"
rm -rf "$HOME/.vst3/Quillanthorpe.vst3" "$HOME/.lv2/Quillanthorpe.lv2"
cp -r "$artefacts/VST3/Quillanthorpe.vst3" "$HOME/.vst3/"
cp "$artefacts/VST/Quillanthorpe.so" "$HOME/.vst/Quillanthorpe.so"
cp -r "$artefacts/LV2/Quillanthorpe.lv2" "$HOME/.lv2/"
cp "$artefacts/CLAP/Quillanthorpe.clap" "$HOME/.clap/Quillanthorpe.clap"
cp build/factory-presets/vst3/*.vstpreset "$vst3_presets/"
echo "Installed $HOME/.vst3/Quillanthorpe.vst3, $HOME/.vst/Quillanthorpe.so, $HOME/.lv2/Quillanthorpe.lv2 and $HOME/.clap/Quillanthorpe.clap"
echo "Installed the factory presets in $vst3_presets (the LV2 bundle holds them too)"
echo "Ardour finds the VST 3 and LV2 plug-ins there, CLAP hosts (Qtractor, Bitwig Studio, REAPER) the CLAP one;"
echo "for the VST 2 one, add $HOME/.vst to the host's VST 2 path"

build/tools/render/quillanthorpe-render --demo demo --force
echo "The renderer is build/tools/render/quillanthorpe-render (--help lists its options)"
