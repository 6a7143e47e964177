#pragma once

#include "state/StateElement.h"

#include <juce_core/juce_core.h>

namespace Render
{
/** Reads a preset file: the plug-in's binary state chunk as it is, the XML
    text of its settings element wrapped into the chunk framing, or a VST 3
    preset file (.vstpreset) of this plug-in. Returns the chunk, or an empty
    block and one line in error saying why the plug-in would ignore the file
    or why its values would not be what they say (see whyValuesAreRefused). */
juce::MemoryBlock readPreset (const juce::File& file, const juce::String& expectedTag, juce::String& error);

/** Why the plug-in's setStateInformation would ignore these bytes, or an empty
    string when it accepts them. */
juce::String whyChunkIsIgnored (const juce::MemoryBlock& chunk, const juce::String& expectedTag);

/** Why a settings element's values would not restore as written, or an empty
    string: an attribute that names no parameter (the plug-in skips it), or a
    value that is not a number or lies outside 0 to 1 (the state holds each
    value normalised; the plug-in would clamp it). */
juce::String whyValuesAreRefused (const StateChunk::Element& element);
} // namespace Render
