#pragma once

#include "Parameters.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

/** The factory presets: starting points a drummer reaches for, defined here
    once and shipped as LV2 presets in the bundle, as VST 3 preset files in
    the folders hosts search, and as `quillanthorpe-render --preset NAME`.
    Each sets all nine parameters (those it does not name at their defaults),
    so loading one after another leaves nothing of the first. */
namespace FactoryPresets
{
struct Preset
{
    const char* name;          // as hosts list it, and the .vstpreset file's name
    const char* symbol;        // for the LV2 preset's URI: lower case, no spaces
    const char* purpose;       // one line: what it is for
    Parameters::Values values; // in the parameters' own units, in their order
};

const std::vector<Preset>& all();

/** The preset with this name, ignoring letter case, or nullptr. */
const Preset* find (const juce::String& name);

/** The names, joined for a message: "Ghosts -6 dB", "Ghosts Only", ... */
juce::String namesForMessage();
} // namespace FactoryPresets
