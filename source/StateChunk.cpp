#include "StateChunk.h"

#include <charconv>
#include <cmath>
#include <string>

namespace StateChunk
{
namespace
{
// JUCE 7.0.5's getDoubleValue gathers the digits of an exponent in an int
// without a bound, so an exponent of ten or more significant digits overflows
// it (undefined behaviour). Every such exponent lies far outside the range of
// a double; replaced by 999999999 it reads as the same infinity or zero.
juce::String boundExponents (const juce::String& text)
{
    constexpr size_t maxDigits = 9;
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    auto bounded = text.toStdString();

    for (size_t i = 0; i < bounded.size(); ++i)
    {
        if (bounded[i] != 'e' && bounded[i] != 'E')
            continue;

        auto start = i + 1;

        if (start < bounded.size() && (bounded[start] == '+' || bounded[start] == '-'))
            ++start;

        auto end = start;

        while (end < bounded.size() && isDigit (bounded[end]))
            ++end;

        auto significant = start;

        while (significant < end && bounded[significant] == '0')
            ++significant;

        if (end - significant > maxDigits)
            bounded.replace (start, end - start, std::string (maxDigits, '9'));
    }

    return juce::String::fromUTF8 (bounded.data(), (int) bounded.size());
}

// JUCE 7.0.5's XML parser steps over the end of its text when the text ends
// inside a hexadecimal character reference ("&#x" and hex digits, then the
// end). Such text is not well-formed XML in any case.
bool endsInsideHexReference (const juce::String& text)
{
    return text.trimCharactersAtEnd ("0123456789abcdefABCDEF").endsWithIgnoreCase ("&#x");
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

    const auto xmlText = juce::String::fromUTF8 (text, textLength);

    if (endsInsideHexReference (xmlText))
        return {};

    return juce::parseXML (xmlText);
}

float readValue (const juce::XmlElement& xml, const juce::String& name, float current)
{
    if (! xml.hasAttribute (name))
        return current;

    const auto value = (float) boundExponents (xml.getStringAttribute (name)).getDoubleValue();
    return std::isfinite (value) ? value : current;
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
