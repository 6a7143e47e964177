#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** VST 3 preset files (.vstpreset), which hosts load from their preset
    folders: the container of Steinberg's PresetFile (public.sdk's
    vstpresetfile.cpp) holding one chunk, "Comp", the component state as the
    plug-in's VST 3 module gives it, followed by the chunk list.

    The component state is JUCE's VST 3 framing for a plug-in that can
    replace its VST 2 version: the "VstW" header with the host-bypass state
    (off), a VST 2 bank header ("CcnK", "FBCh", the VST 2 ID, the version
    code), the processor's state chunk, then JUCE's private data (the host
    bypass, off) and its trailer. */
namespace Vst3PresetFile
{
/** The 32 hexadecimal digits of the component's class ID, as the file's
    header holds them. */
juce::String componentClassId();

/** The component state the VST 3 module gives for this processor state chunk. */
juce::MemoryBlock componentState (const juce::MemoryBlock& stateChunk);

/** The whole preset file for this processor state chunk. */
juce::MemoryBlock write (const juce::MemoryBlock& stateChunk);

/** The processor state chunk a preset file holds, or nothing and one line
    in error saying why the file cannot be read as a preset of this plug-in. */
std::optional<juce::MemoryBlock> read (const juce::MemoryBlock& file, juce::String& error);

/** Whether the bytes start as a VST 3 preset file does. */
bool looksLikePresetFile (const juce::MemoryBlock& bytes);
} // namespace Vst3PresetFile
