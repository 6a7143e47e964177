#pragma once

#include "StateElement.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/** The stored-state chunk: an XML element in JUCE's binary framing.

    Offset 0: the magic number 0x21324356 (little-endian), offset 4: the length
    L of the XML text (little-endian, the chunk size minus 9), offset 8: the
    text, UTF-8, on one line, without an XML declaration, then one zero byte.
*/
namespace StateChunk
{
/** The framing's magic number. */
constexpr juce::uint32 magic = 0x21324356;

/** The plug-in's name without its spaces, hyphens, underscores and full
    stops. */
juce::String strippedName (const juce::String& pluginName);

/** The settings element's tag: the stripped name and "Settings"
    ("QuillanthorpeSettings"). */
juce::String settingsTag (const juce::String& pluginName);

/** Replaces destData with text in the chunk framing. */
void frame (std::string_view text, juce::MemoryBlock& destData);

/** Replaces destData with xml in the chunk framing. */
void write (const juce::XmlElement& xml, juce::MemoryBlock& destData);

/** Replaces destData with the chunk of a settings element: <tag id="value"
    .../> with one attribute per parameter, in the given order, each value
    the normalised 0..1 value as formatValue writes it. */
void writeSettings (const juce::String& tag, const std::vector<std::pair<juce::String, float>>& normalisedValues,
                    juce::MemoryBlock& destData);

/** The element a chunk holds, or nothing when it holds none: 8 bytes or
    fewer, another magic number, a length field of 0 or below (read as signed),
    or text the element reader refuses (see Element). A length field larger
    than the bytes that follow reads only the bytes present. */
std::optional<Element> read (const void* data, int sizeInBytes);

/** The value of the attribute `name` as a restore applies it: the attribute's
    number narrowed to float (0 for text that is no number), or `current` when
    the attribute is absent or its number is not finite as a float, so that a
    damaged preset never puts NaN or infinity into a parameter. */
float readValue (const Element& element, const juce::String& name, float current);

/** A normalised parameter value as attribute text: the float widened to double
    in general notation with up to 20 significant digits, "." as decimal point,
    no trailing zeros ("0", "1", "0.5", "0.036144578..."), independent of the
    process locale. Reading the text back gives the same float; -0 is written
    as "0", which reads back as +0. */
juce::String formatValue (float value);
} // namespace StateChunk
