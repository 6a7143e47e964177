/*
 * Loads a preset file as a binary state chunk, or explains in one line why it cannot be used. A
 * file may hold the chunk itself or XML text, which is converted first, so both forms pass the
 * same checks. An empty reason means the chunk is acceptable. On failure the caller gets an empty
 * block and a filled error, while on success error is left untouched.
 */
#include "Preset.h"

#include "StateChunk.h"

namespace Render
{
juce::String whyChunkIsIgnored (const juce::MemoryBlock& chunk, const juce::String& expectedTag)
{
    const auto size = chunk.getSize();

    // The magic number and the length take 4 bytes each, so this check must come before they are
    // read.
    if (size <= 8)
        return "too short for a state chunk (" + juce::String ((juce::int64) size) + " bytes, needs more than 8)";

    if (juce::ByteOrder::littleEndianInt (chunk.getData()) != StateChunk::magic)
        return "not a state chunk (wrong magic number) and not XML text";

    // Read as signed, a length field of 0x80000000 or more turns negative and is rejected along
    // with 0.
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (chunk.getData(), 4));

    if (length <= 0)
        return "the chunk's length field is " + juce::String (length) + " (must be above 0)";

    const auto xml = StateChunk::read (chunk.getData(), (int) size);

    if (xml == nullptr)
        return "the chunk's text is not XML";

    if (! xml->hasTagName (expectedTag))
        return "holds <" + xml->getTagName() + ">, not <" + expectedTag + "> (settings of another plug-in?)";

    return {};
}

juce::MemoryBlock readPreset (const juce::File& file, const juce::String& expectedTag, juce::String& error)
{
    juce::MemoryBlock bytes;

    if (! file.existsAsFile())
    {
        error = "preset " + file.getFullPathName() + " does not exist";
        return {};
    }

    if (! file.loadFileAsData (bytes))
    {
        error = "cannot read preset " + file.getFullPathName();
        return {};
    }

    // XML text starts with '<' after optional white space or a byte order mark;
    // a binary chunk starts with its magic number.
    const auto text = bytes.toString().trimStart();
    const bool looksLikeXml = text.startsWithChar ('<') || text.startsWithChar ((juce::juce_wchar) 0xfeff);
    // The size test comes first, so that the four bytes read next to it exist.
    const bool hasMagic = bytes.getSize() >= 4 && juce::ByteOrder::littleEndianInt (bytes.getData()) == StateChunk::magic;

    juce::MemoryBlock chunk = bytes;

    if (looksLikeXml && ! hasMagic)
    {
        const auto xml = juce::parseXML (text);

        if (xml == nullptr)
        {
            error = "preset " + file.getFullPathName() + " does not parse: the text is not well-formed XML";
            return {};
        }

        // Drops the copied file text before the converted chunk is written.
        chunk.reset();
        StateChunk::write (*xml, chunk);
    }

    if (auto reason = whyChunkIsIgnored (chunk, expectedTag); reason.isNotEmpty())
    {
        error = "preset " + file.getFullPathName() + " does not parse: " + reason;
        return {};
    }

    return chunk;
}
} // namespace Render
