#include "StateChunk.h"

#include "DecimalText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace StateChunk
{
juce::String strippedName (const juce::String& pluginName) { return pluginName.removeCharacters (" -_."); }

juce::String settingsTag (const juce::String& pluginName) { return strippedName (pluginName) + "Settings"; }

void frame (std::string_view text, juce::MemoryBlock& destData)
{
    destData.setSize (text.size() + 9);
    auto* bytes = static_cast<char*> (destData.getData());
    const auto writeLittleEndian = [bytes] (size_t offset, juce::uint32 value)
    {
        for (size_t i = 0; i < 4; ++i)
            bytes[offset + i] = (char) ((value >> (8 * i)) & 0xffu);
    };

    writeLittleEndian (0, magic);
    writeLittleEndian (4, (juce::uint32) text.size());
    std::copy (text.begin(), text.end(), bytes + 8);
    bytes[8 + text.size()] = 0;
}

void write (const juce::XmlElement& xml, juce::MemoryBlock& destData)
{
    // JUCE 7 writes an XML declaration unless told not to; the chunk has none.
    const auto text = xml.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString();
    frame (text, destData);
}

void writeSettings (const juce::String& tag, const std::vector<std::pair<juce::String, float>>& normalisedValues,
                    juce::MemoryBlock& destData)
{
    juce::XmlElement xml (tag);

    for (const auto& [id, value] : normalisedValues)
        xml.setAttribute (id, formatValue (value));

    write (xml, destData);
}

std::optional<Element> read (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    // The text is what the length field names of the bytes present, up to its
    // first zero byte, where a C string and so JUCE's reader always ended it.
    const std::string_view bytes (static_cast<const char*> (data) + 8, (size_t) juce::jmin (sizeInBytes - 8, length));
    return Element::parse (bytes.substr (0, bytes.find ('\0')));
}

float readValue (const Element& element, const juce::String& name, float current)
{
    const auto text = element.getAttribute (name.toStdString());

    if (! text.has_value())
        return current;

    const auto value = (float) DecimalText::toDouble (juce::String::fromUTF8 (text->data(), (int) text->size()));
    return std::isfinite (value) ? value : current;
}

juce::String formatValue (float value)
{
    // -0 (a switch stores what arrives: a chunk's "-1e-999" gives it) is
    // written as "0": the number reader takes "-0" for +0, as JUCE's does, so
    // "-0" would come back as another value and the next save would differ.
    if (value == 0.0f)
        value = 0.0f;

    char text[64];

#if defined(__cpp_lib_to_chars)
    // std::to_chars ignores the C locale, which a host may have changed.
    const auto result =
        std::to_chars (std::begin (text), std::end (text), (double) value, std::chars_format::general, 20);
    return juce::String (text, (size_t) (result.ptr - text));
#else
    // A standard library without floating-point to_chars with a precision
    // (LLVM's libc++ 14, which WebAssembly builds use): printf's "%.20g",
    // which to_chars is defined to match, in a C library that knows only the
    // "C" locale.
    std::snprintf (text, sizeof (text), "%.20g", (double) value);
    return juce::String (text);
#endif
}
} // namespace StateChunk
