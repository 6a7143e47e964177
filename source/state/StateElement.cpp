#include "StateElement.h"

#include "Utf8.h"

#include <optional>

namespace StateChunk
{
namespace
{
// JUCE's reader counts the ASCII control characters 9 to 13 as white space.
bool isSpace (char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The characters JUCE allows in a name, and every byte of a multi-byte
// character (the text is known to be valid UTF-8 by the time names are read).
bool isNameByte (char c) noexcept
{
    const auto byte = static_cast<unsigned char> (c);
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '_'
        || byte == '-' || byte == ':' || byte == '.' || byte >= 0x80;
}

void appendUtf8 (std::string& out, std::uint32_t code)
{
    if (code < 0x80)
    {
        out += (char) code;
    }
    else if (code < 0x800)
    {
        out += (char) (0xc0 | (code >> 6));
        out += (char) (0x80 | (code & 0x3f));
    }
    else if (code < 0x10000)
    {
        out += (char) (0xe0 | (code >> 12));
        out += (char) (0x80 | ((code >> 6) & 0x3f));
        out += (char) (0x80 | (code & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (code >> 18));
        out += (char) (0x80 | ((code >> 12) & 0x3f));
        out += (char) (0x80 | ((code >> 6) & 0x3f));
        out += (char) (0x80 | (code & 0x3f));
    }
}

bool equalsIgnoringAsciiCase (std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto lower = [] (char c)
        {
            return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c;
        };

        if (lower (a[i]) != lower (b[i]))
            return false;
    }

    return true;
}

int hexDigitValue (char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/** Reads the entity or character reference that starts at text[pos] ('&'),
    appends the character it stands for to `out` (when given) and moves pos
    past its semicolon. False for anything else, pos then undefined. The digit
    limits are JUCE's: 8 hexadecimal, 12 decimal. */
bool readReference (std::string_view text, size_t& pos, std::string* out)
{
    const auto end = text.find (';', pos + 1);

    if (end == std::string_view::npos || end - pos > 16)
        return false;

    const auto body = text.substr (pos + 1, end - pos - 1);
    pos = end + 1;

    static constexpr struct
    {
        std::string_view name;
        char character;
    } predefined[] = { { "amp", '&' }, { "quot", '"' }, { "apos", '\'' }, { "lt", '<' }, { "gt", '>' } };

    for (const auto& entity : predefined)
    {
        if (equalsIgnoringAsciiCase (body, entity.name))
        {
            if (out != nullptr)
                *out += entity.character;

            return true;
        }
    }

    if (body.size() < 2 || body[0] != '#')
        return false;

    const bool hex = body[1] == 'x' || body[1] == 'X';
    const auto digits = body.substr (hex ? 2 : 1);

    if (digits.empty() || digits.size() > (hex ? 8u : 12u))
        return false;

    std::uint64_t code = 0;

    for (const auto c : digits)
    {
        const auto value = hex ? hexDigitValue (c) : (c >= '0' && c <= '9' ? c - '0' : -1);

        if (value < 0)
            return false;

        code = code * (hex ? 16u : 10u) + (std::uint64_t) value;
    }

    if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return false;

    if (out != nullptr)
        appendUtf8 (*out, (std::uint32_t) code);

    return true;
}

/** A position in the text and the steps the reader takes from it. */
struct Cursor
{
    std::string_view text;
    size_t pos = 0;

    bool atEnd() const noexcept { return pos >= text.size(); }
    char peek() const noexcept { return atEnd() ? '\0' : text[pos]; }
    bool startsWith (std::string_view s) const noexcept { return text.substr (pos).substr (0, s.size()) == s; }

    void skipSpace() noexcept
    {
        while (! atEnd() && isSpace (text[pos]))
            ++pos;
    }

    /** Moves past the next `terminator`; false when there is none. */
    bool skipPast (std::string_view terminator) noexcept
    {
        const auto found = text.find (terminator, pos);

        if (found == std::string_view::npos)
            return false;

        pos = found + terminator.size();
        return true;
    }

    std::string_view readName() noexcept
    {
        const auto start = pos;

        while (! atEnd() && isNameByte (text[pos]))
            ++pos;

        return text.substr (start, pos - start);
    }

    /** Skips a comment or processing instruction at the cursor; false when
        there is none, or it is never closed (then atEnd() is left false). */
    bool skipCommentOrInstruction (bool& unterminated) noexcept
    {
        unterminated = false;

        if (startsWith ("<!--"))
        {
            pos += 4;
            unterminated = ! skipPast ("-->");
            return true;
        }

        if (startsWith ("<?"))
        {
            pos += 2;
            unterminated = ! skipPast ("?>");
            return true;
        }

        return false;
    }
};

enum class TagEnd
{
    empty,    // "/>"
    open,     // ">": content and a close tag follow
    cutShort, // the text ended between attributes
    bad
};

struct RawAttribute
{
    size_t nameStart, nameLength, valueStart, valueLength;
};

/** Moves up to the closing quote of an attribute value, checking the
    value's references on the way; false when the text ends first or a
    reference is bad. */
bool skipValue (Cursor& cursor, char quote)
{
    for (;;)
    {
        if (cursor.atEnd())
            return false;

        const auto c = cursor.peek();

        if (c == quote)
            return true;

        if (c == '&')
        {
            if (! readReference (cursor.text, cursor.pos, nullptr))
                return false;
        }
        else
        {
            ++cursor.pos;
        }
    }
}

/** Reads one attribute, name="value" or name='value', at the cursor, and
    keeps it when `keep` is given. Nothing when it was read whole; otherwise
    how the tag ends: cut short before the value's quote, or bad. */
std::optional<TagEnd> readAttribute (Cursor& cursor, std::vector<RawAttribute>* keep)
{
    const auto nameStart = cursor.pos;
    const auto name = cursor.readName();

    if (name.empty())
        return TagEnd::bad;

    cursor.skipSpace();

    if (cursor.peek() != '=')
        return TagEnd::bad;

    ++cursor.pos;
    cursor.skipSpace();

    if (cursor.atEnd())
        return TagEnd::cutShort;

    const auto quote = cursor.peek();

    if (quote != '"' && quote != '\'')
        return TagEnd::bad;

    const auto valueStart = ++cursor.pos;

    if (! skipValue (cursor, quote))
        return TagEnd::bad;

    if (keep != nullptr)
        keep->push_back ({ nameStart, name.size(), valueStart, cursor.pos - valueStart });

    ++cursor.pos; // the closing quote
    return std::nullopt;
}

/** Reads the attributes of an opening tag whose name has just been read, up
    to and including the tag's end. Attributes go to `keep` when it is given. */
TagEnd readAttributes (Cursor& cursor, std::vector<RawAttribute>* keep)
{
    for (;;)
    {
        cursor.skipSpace();

        if (cursor.atEnd())
            return TagEnd::cutShort;

        if (cursor.startsWith ("/>"))
        {
            cursor.pos += 2;
            return TagEnd::empty;
        }

        if (cursor.peek() == '>')
        {
            ++cursor.pos;
            return TagEnd::open;
        }

        if (const auto end = readAttribute (cursor, keep))
            return *end;
    }
}

/** Reads the markup that starts at the cursor ('<'): a comment, processing
    instruction or CDATA section is skipped, a close tag must close the
    innermost open element, an opening tag opens one unless it is empty.
    False for anything else. */
bool readMarkup (Cursor& cursor, std::vector<std::string_view>& open)
{
    bool unterminated = false;

    if (cursor.skipCommentOrInstruction (unterminated))
        return ! unterminated;

    if (cursor.startsWith ("<![CDATA["))
    {
        cursor.pos += 9;
        return cursor.skipPast ("]]>");
    }

    if (cursor.startsWith ("</"))
    {
        cursor.pos += 2;

        if (cursor.readName() != open.back())
            return false;

        cursor.skipSpace();

        if (cursor.peek() != '>')
            return false;

        ++cursor.pos;
        open.pop_back();
        return true;
    }

    ++cursor.pos;
    const auto name = cursor.readName();

    if (name.empty())
        return false;

    const auto end = readAttributes (cursor, nullptr);

    if (end == TagEnd::open)
        open.push_back (name);

    return end == TagEnd::open || end == TagEnd::empty;
}

/** Reads the content of an element whose opening tag has just been read, up
    to and including its close tag: text, references, comments, processing
    instructions, CDATA sections and child elements to any depth. The elements
    still open are kept in a list rather than on the call stack, so deep
    nesting costs memory in proportion to the text, never the stack. */
bool skipContent (Cursor& cursor, std::string_view elementName)
{
    std::vector<std::string_view> open { elementName };

    while (! open.empty())
    {
        if (cursor.atEnd())
            return false;

        const auto c = cursor.peek();

        if (c == '&')
        {
            if (! readReference (cursor.text, cursor.pos, nullptr))
                return false;
        }
        else if (c != '<')
        {
            ++cursor.pos;
        }
        else if (! readMarkup (cursor, open))
        {
            return false;
        }
    }

    return true;
}
} // namespace

std::optional<Element> Element::parse (std::string_view text)
{
    if (text.size() > 0x7fffffffu || ! Utf8::isValid (text))
        return {};

    Cursor cursor { text };

    // White space, comments and processing instructions (the XML declaration
    // among them) may come before the element; a document type may not.
    for (;;)
    {
        cursor.skipSpace();
        bool unterminated = false;

        if (! cursor.skipCommentOrInstruction (unterminated))
            break;

        if (unterminated)
            return {};
    }

    if (cursor.peek() != '<' || cursor.startsWith ("<!"))
        return {};

    ++cursor.pos;
    const auto tagStart = cursor.pos;
    const auto tag = cursor.readName();

    if (tag.empty())
        return {};

    std::vector<RawAttribute> raw;
    const auto end = readAttributes (cursor, &raw);
    const auto openingTagEnd = cursor.pos;

    if (end == TagEnd::bad || (end == TagEnd::open && ! skipContent (cursor, tag)))
        return {};

    // Only the opening tag is kept: the element's name and attributes.
    Element element;
    element.text.assign (text.substr (tagStart, openingTagEnd - tagStart));
    element.tagName = juce::String::fromUTF8 (tag.data(), (int) tag.size());
    element.attributes.reserve (raw.size());

    const auto offset = [tagStart] (size_t position)
    {
        return (std::uint32_t) (position - tagStart);
    };

    for (const auto& a : raw)
        element.attributes.push_back ({ { offset (a.nameStart), (std::uint32_t) a.nameLength },
                                        { offset (a.valueStart), (std::uint32_t) a.valueLength } });

    return element;
}

std::optional<std::string> Element::getAttribute (std::string_view name) const
{
    for (const auto& attribute : attributes)
    {
        if (view (attribute.name) != name)
            continue;

        const auto raw = view (attribute.value);
        std::string value;
        value.reserve (raw.size());

        for (size_t pos = 0; pos < raw.size();)
        {
            if (raw[pos] == '&')
                readReference (raw, pos, &value); // checked when the text was read
            else
                value += raw[pos++];
        }

        return value;
    }

    return {};
}

std::vector<std::string> Element::getAttributeNames() const
{
    std::vector<std::string> names;

    for (const auto& attribute : attributes)
        names.emplace_back (view (attribute.name));

    return names;
}
} // namespace StateChunk
