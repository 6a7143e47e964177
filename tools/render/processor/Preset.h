#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Render
{
/** Reads a preset file: the plug-in's binary state chunk as it is, or the XML
    text of its settings element wrapped into the chunk framing. Returns the
    chunk, or an empty block and one line in error saying why the plug-in would
    ignore the file. */
juce::MemoryBlock readPreset (const juce::File& file, const juce::String& expectedTag, juce::String& error);

/** Why the plug-in's setStateInformation would ignore these bytes, or an empty
    string when it accepts them. */
juce::String whyChunkIsIgnored (const juce::MemoryBlock& chunk, const juce::String& expectedTag);
} // namespace Render
