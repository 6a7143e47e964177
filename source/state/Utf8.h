/*
 * Walks the text once, taking each sequence's length and first payload bits from its lead byte,
 * then decodes the code point and checks its range before stepping past it; empty text passes.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Utf8
{
// Well-formed UTF-8: no stray continuation bytes, no truncated or overlong
// sequences, no surrogates, nothing above U+10FFFF.
inline bool isValid (std::string_view text) noexcept
{
    for (std::size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char> (text[i]);

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        std::size_t extra = 0;
        std::uint32_t lowest = 0, code = 0;

        // Leads 0xc0 and 0xc1 fall through to the refusal, since they could only start overlong
        // forms of ASCII.
        if (lead >= 0xc2 && lead <= 0xdf)
        {
            extra = 1;
            lowest = 0x80;
            code = lead & 0x1fu;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            lowest = 0x800;
            code = lead & 0x0fu;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            lowest = 0x10000;
            code = lead & 0x07u;
        }
        else
            return false;

        // Keeps text[i + k] in bounds below: a two-byte lead as the last byte gives 1 <= 1 and is
        // refused.
        if (text.size() - i <= extra)
            return false;

        for (std::size_t k = 1; k <= extra; ++k)
        {
            const auto next = static_cast<unsigned char> (text[i + k]);

            if ((next & 0xc0) != 0x80)
                return false;

            code = (code << 6) | (next & 0x3fu);
        }

        // The lead byte alone can't rule these out: ED A0 80 decodes to 0xd800, F4 90 80 80 to
        // 0x110000.
        if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;

        i += extra + 1;
    }

    return true;
}
} // namespace Utf8
