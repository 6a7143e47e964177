#include "StateChunk.h"

#include <charconv>

namespace StateChunk
{
void write (const juce::XmlElement& xml, juce::MemoryBlock& destData)
{
    {
        juce::MemoryOutputStream out (destData, false);
        out.writeInt ((int) magic);
        out.writeInt (0);
        // JUCE 7 writes an XML declaration unless told not to; the chunk has none.
        xml.writeTo (out, juce::XmlElement::TextFormat().singleLine().withoutHeader());
        out.writeByte (0);
    }

    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) destData.getSize() - 9);
    destData.copyFrom (&length, 4, sizeof (length));
}

std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    const auto textLength = juce::jmin (sizeInBytes - 8, length);

    // JUCE's string and XML code step through UTF-8 trusting each lead byte, so
    // a lead byte without its continuation bytes makes them step past the end
    // of the text. Text that is not valid UTF-8 (up to its first zero byte,
    // where the parser stops anyway) is bad state and is ignored.
    if (! juce::CharPointer_UTF8::isValidString (text, textLength))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, textLength));
}

juce::String formatValue (float value)
{
    // std::to_chars ignores the C locale, which a host may have changed.
    char text[64];
    const auto result = std::to_chars (std::begin (text), std::end (text), (double) value,
                                       std::chars_format::general, 20);
    return juce::String (text, (size_t) (result.ptr - text));
}
} // namespace StateChunk
