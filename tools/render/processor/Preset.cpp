#include "Preset.h"

#include "state/StateChunk.h"

#include <algorithm>
#include <string_view>

namespace Render
{
juce::String whyChunkIsIgnored (const juce::MemoryBlock& chunk, const juce::String& expectedTag)
{
    const auto size = chunk.getSize();

    if (size <= 8)
        return "too short for a state chunk (" + juce::String ((juce::int64) size) + " bytes, needs more than 8)";

    if (juce::ByteOrder::littleEndianInt (chunk.getData()) != StateChunk::magic)
        return "not a state chunk (wrong magic number) and not XML text";

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (chunk.getData(), 4));

    if (length <= 0)
        return "the chunk's length field is " + juce::String (length) + " (must be above 0)";

    const auto element = StateChunk::read (chunk.getData(), (int) size);

    if (! element.has_value())
        return "the chunk's text is not XML";

    if (! element->hasTagName (expectedTag))
        return "holds <" + element->getTagName() + ">, not <" + expectedTag + "> (settings of another plug-in?)";

    return {};
}

juce::MemoryBlock readPreset (const juce::File& file, const juce::String& expectedTag, juce::String& error)
{
    // A state chunk is a few hundred bytes. Reading stops past this size, so a
    // preset path naming a huge file or an endless device costs no more.
    constexpr size_t maxPresetBytes = 1 << 20;

    if (! file.existsAsFile())
    {
        error = "preset " + file.getFullPathName() + " does not exist";
        return {};
    }

    juce::MemoryBlock bytes;
    juce::FileInputStream in (file);

    if (! in.openedOk() || in.readIntoMemoryBlock (bytes, (ssize_t) maxPresetBytes + 1) > maxPresetBytes)
    {
        error = in.openedOk() ? "preset " + file.getFullPathName() + " is larger than 1 MiB, too large for a state chunk"
                              : "cannot read preset " + file.getFullPathName();
        return {};
    }

    // XML text starts with '<' after optional white space or a byte order mark;
    // a binary chunk starts with its magic number.
    std::string_view text (static_cast<const char*> (bytes.getData()), bytes.getSize());

    if (text.substr (0, 3) == "\xef\xbb\xbf")
        text.remove_prefix (3);

    text.remove_prefix (std::min (text.size(), text.find_first_not_of (" \t\n\r")));

    const bool hasMagic = bytes.getSize() >= 4 && juce::ByteOrder::littleEndianInt (bytes.getData()) == StateChunk::magic;
    juce::MemoryBlock chunk = bytes;

    if (! hasMagic && text.substr (0, 1) == "<")
    {
        // The text goes into the chunk as it is, so the plug-in's own reader
        // judges it, exactly as it would the chunk a host hands over.
        StateChunk::frame (text, chunk);

        if (! StateChunk::read (chunk.getData(), (int) chunk.getSize()).has_value())
        {
            error = "preset " + file.getFullPathName() + " does not parse: the text is not well-formed XML";
            return {};
        }
    }

    if (auto reason = whyChunkIsIgnored (chunk, expectedTag); reason.isNotEmpty())
    {
        error = "preset " + file.getFullPathName() + " does not parse: " + reason;
        return {};
    }

    return chunk;
}
} // namespace Render
