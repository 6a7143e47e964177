/*
 * Builds a ParameterState from its default-constructed state, either by restoring a preset chunk
 * and laying the command line's values over it, or by setting every parameter from a factory
 * preset.
 */
#include "Settings.h"

namespace Render
{
void applyParameters (ParameterState& parameters, const ParameterValues& values)
{
    for (const auto& parameter : Parameters::all)
        if (const auto& value = values[parameter.index]; value.has_value())
            parameters.set (parameter.index, *value);
}

ParameterState configuredParameters (const juce::MemoryBlock& preset, const ParameterValues& values)
{
    ParameterState parameters;

    if (! preset.isEmpty())
        parameters.restore (preset.getData(), (int) preset.getSize());

    // Set last, so that a given value replaces the preset's.
    applyParameters (parameters, values);
    return parameters;
}

ParameterState factoryPresetParameters (const FactoryPresets::Preset& preset)
{
    ParameterState parameters;

    for (const auto& parameter : Parameters::all)
        parameters.set (parameter.index, preset.values[Parameters::indexOf (parameter.index)]);

    return parameters;
}
} // namespace Render
