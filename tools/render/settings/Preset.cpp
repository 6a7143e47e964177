#include "Preset.h"

#include "Parameters.h"
#include "state/DecimalText.h"
#include "state/StateChunk.h"
#include "Vst3PresetFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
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

namespace
{
// The attribute's text as a number, when all of it (around white space) is one.
std::optional<double> numberIn (std::string_view text)
{
    const auto first = text.find_first_not_of (" \t\r\n");
    const auto last = text.find_last_not_of (" \t\r\n");

    if (first == std::string_view::npos)
        return {};

    text = text.substr (first, last - first + 1);

    if (text.front() == '+')
        text.remove_prefix (1);

    double value = 0.0;
    const auto [end, problem] = std::from_chars (text.data(), text.data() + text.size(), value);

    if (problem != std::errc() || end != text.data() + text.size())
        return {};

    return DecimalText::toDouble (juce::String::fromUTF8 (text.data(), (int) text.size()));
}

// What a value outside 0..1 was probably meant as: the parameter's own unit.
juce::String normalisedHint (const Parameters::Definition& parameter, double value)
{
    if (parameter.isSwitch || ! (value >= (double) parameter.minimum && value <= (double) parameter.maximum))
        return {};

    const auto unit = juce::String (parameter.unit).isNotEmpty() ? " " + juce::String (parameter.unit) : juce::String();
    // The shortest text that reads back as the normalised float.
    char text[32];
    const auto end =
        std::to_chars (std::begin (text), std::end (text), Parameters::toNormalised (parameter, (float) value)).ptr;
    return "; " + juce::String (value) + unit + " is " + juce::String (text, (size_t) (end - text));
}
} // namespace

juce::String whyValuesAreRefused (const StateChunk::Element& element)
{
    for (const auto& name : element.getAttributeNames())
    {
        const auto index = Parameters::find (name);

        if (! index.has_value())
        {
            juce::StringArray ids;

            for (const auto& parameter : Parameters::all)
                ids.add (parameter.id);

            return "names the parameter \"" + juce::String (name) + "\", which the plug-in does not have (it has "
                + ids.joinIntoString (", ") + ")";
        }

        const auto text = *element.getAttribute (name);
        const auto value = numberIn (text);
        const auto quoted = juce::String (name) + "=\"" + juce::String (text) + "\"";

        if (! value.has_value())
            return "gives " + quoted + ", which is not a number";

        if (! (*value >= 0.0 && *value <= 1.0))
            return "gives " + quoted
                + ", outside 0 to 1: the state holds each value as its place in the parameter's range"
                + normalisedHint (Parameters::all[*index], *value);
    }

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
        error = in.openedOk()
            ? "preset " + file.getFullPathName() + " is larger than 1 MiB, too large for a state chunk"
            : "cannot read preset " + file.getFullPathName();
        return {};
    }

    // XML text starts with '<' after optional white space or a byte order mark;
    // a binary chunk starts with its magic number.
    std::string_view text (static_cast<const char*> (bytes.getData()), bytes.getSize());

    if (text.substr (0, 3) == "\xef\xbb\xbf")
        text.remove_prefix (3);

    text.remove_prefix (std::min (text.size(), text.find_first_not_of (" \t\n\r")));

    const bool hasMagic =
        bytes.getSize() >= 4 && juce::ByteOrder::littleEndianInt (bytes.getData()) == StateChunk::magic;
    juce::MemoryBlock chunk = bytes;

    if (Vst3PresetFile::looksLikePresetFile (bytes))
    {
        juce::String why;

        if (auto inFile = Vst3PresetFile::read (bytes, why))
            chunk = *inFile;
        else
        {
            error = "preset " + file.getFullPathName() + " does not parse: " + why;
            return {};
        }
    }
    else if (! hasMagic && text.substr (0, 1) == "<")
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

    // A value the plug-in would clamp or skip without a word is refused here.
    if (auto reason = whyValuesAreRefused (*StateChunk::read (chunk.getData(), (int) chunk.getSize()));
        reason.isNotEmpty())
    {
        error = "preset " + file.getFullPathName() + " " + reason;
        return {};
    }

    return chunk;
}
} // namespace Render
