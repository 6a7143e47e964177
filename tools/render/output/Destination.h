#pragma once

#include <juce_core/juce_core.h>

namespace Render
{
/** Why target must not be written, or an empty string: it exists and force is
    off, it is a directory, it is the input file itself, or its folder is missing. */
juce::String checkDestination (const juce::File& target, bool force, const juce::File& input = {});
} // namespace Render
