#pragma once

#include "FactoryPresets.h"
#include "cli/Options.h"
#include "state/ParameterState.h"

namespace Render
{
/** The parameters as a host restoring a preset and then moving controls
    would leave them: the preset chunk (if any) restored, then each value
    given on the command line set. */
ParameterState configuredParameters (const juce::MemoryBlock& preset, const ParameterValues& values);

/** Every value given on the command line set, as a host sets it. */
void applyParameters (ParameterState& parameters, const ParameterValues& values);

/** The parameters of a factory preset, as a host loading it would set them. */
ParameterState factoryPresetParameters (const FactoryPresets::Preset& preset);
} // namespace Render
