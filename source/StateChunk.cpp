#include "StateChunk.h"

#include <charconv>
#include <string>

namespace StateChunk
{
namespace
{
// JUCE 7.0.5's getDoubleValue gathers the digits of an exponent in an int
// without a bound, so an exponent of ten or more significant digits overflows
// it (undefined behaviour). Every such exponent lies far outside the range of
// a double; replaced by 999999999 it reads as the same infinity or zero. The
// rewrite keeps the text well-formed and touches nothing else that a restore
// reads: the tag and the parameter IDs hold no "e" followed by digits.
void boundExponents (std::string& text)
{
    constexpr size_t maxDigits = 9;
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };

    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != 'e' && text[i] != 'E')
            continue;

        auto start = i + 1;

        if (start < text.size() && (text[start] == '+' || text[start] == '-'))
            ++start;

        auto end = start;

        while (end < text.size() && isDigit (text[end]))
            ++end;

        auto significant = start;

        while (significant < end && text[significant] == '0')
            ++significant;

        if (end - significant > maxDigits)
            text.replace (start, end - start, std::string (maxDigits, '9'));
    }
}
} // namespace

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

    std::string bounded (text, (size_t) textLength);
    boundExponents (bounded);

    return juce::parseXML (juce::String::fromUTF8 (bounded.data(), (int) bounded.size()));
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
