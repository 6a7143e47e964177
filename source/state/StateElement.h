#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace StateChunk
{
/** The element a state chunk holds: its tag and its attributes, read by a
    small reader of our own rather than JUCE's XML parser, which loops forever
    or reads past its text on some damaged input.

    The reader walks the text once, front to back, keeping nothing but the
    top element's attributes (as offsets into a copy of the text) and the names
    of the elements still open, so its time and memory grow in proportion to
    the text. It accepts what hosts have stored for this plug-in: the element
    as we write it, or as JUCE's own writer wrote it (with an XML declaration,
    a line break and indentation), with or without children, text, comments,
    processing instructions and CDATA sections, attribute values quoted either
    way and holding the five predefined entities (in any letter case, as JUCE
    reads them) or character references. Anything after the top element is
    never read.

    It refuses text that is not valid UTF-8, a document type declaration (and
    with it any entity it would define), an unknown entity or a character
    reference to no character, a close tag that does not match its element, an
    element or text never closed, and any character where the grammar has no
    place for it. Text ending inside the top element's opening tag, outside a
    quoted value, keeps the attributes read before the end, which is how a
    chunk cut short after an attribute has always restored.
*/
class Element
{
public:
    /** The element the text holds, or nothing when the text is refused. */
    static std::optional<Element> parse (std::string_view text);

    const juce::String& getTagName() const noexcept { return tagName; }

    /** Compares the tag without regard to letter case, as JUCE's XmlElement
        does. */
    bool hasTagName (const juce::String& tag) const { return tagName.equalsIgnoreCase (tag); }

    /** The value of the first attribute whose name is exactly `name`, with its
        entities and character references replaced, or nothing when there is no
        such attribute. */
    std::optional<std::string> getAttribute (std::string_view name) const;

    /** The names of the attributes, in the order they stand. */
    std::vector<std::string> getAttributeNames() const;

private:
    struct Span
    {
        std::uint32_t start = 0, length = 0;
    };

    struct Attribute
    {
        Span name, value;
    };

    std::string_view view (Span span) const noexcept
    {
        return std::string_view (text).substr (span.start, span.length);
    }

    std::string text;
    juce::String tagName;
    std::vector<Attribute> attributes;
};
} // namespace StateChunk
