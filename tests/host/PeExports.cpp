/*
 * Lists a module's exported names by following the PE headers to the export directory and from
 * there to each name. Reads go through Reader, which throws at the end of the bytes, so a damaged
 * offset becomes an error. The headers must be read in order, because each gives the place or
 * layout of the next. The section table is gathered before any export table is read, since those
 * tables are given as loaded addresses that fileOffset must translate.
 */
#include "PeExports.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace HostTest
{
namespace
{
/** Little-endian reads within the file, each checked against its end. */
struct Reader
{
    const std::vector<char>& bytes;

    std::uint64_t number (std::uint64_t offset, int size) const
    {
        // The offset is checked first so that the subtraction cannot wrap; adding size to a huge
        // offset could.
        if (offset > bytes.size() || static_cast<std::uint64_t> (size) > bytes.size() - offset)
            throw std::runtime_error ("PE file: a table lies past the end of the file");

        std::uint64_t value = 0;

        // Goes from the last byte to the first, so the bytes 4D 5A become 0x5A4D. The unsigned
        // cast keeps bytes above 0x7F from sign-extending into the higher ones.
        for (int i = size; i-- > 0;)
            value = value << 8
                | static_cast<unsigned char> (bytes[static_cast<std::size_t> (offset) + static_cast<std::size_t> (i)]);

        return value;
    }

    std::uint32_t u16 (std::uint64_t offset) const { return static_cast<std::uint32_t> (number (offset, 2)); }
    std::uint32_t u32 (std::uint64_t offset) const { return static_cast<std::uint32_t> (number (offset, 4)); }

    std::string text (std::uint64_t offset) const
    {
        std::string s;

        for (;; ++offset)
        {
            const auto c = static_cast<char> (number (offset, 1));

            if (c == '\0')
                return s;

            s += c;
        }
    }
};

struct Section
{
    // The section loop fills these by position, so their order must match its reads at 12, 8, 20
    // and 16.
    std::uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};
} // namespace

std::set<std::string> peExportedNames (const std::vector<char>& bytes)
{
    const Reader file { bytes };

    if (file.u16 (0) != 0x5A4D) // "MZ"
        throw std::runtime_error ("not a PE file: no MZ header");

    const std::uint64_t pe = file.u32 (0x3C);

    if (file.u32 (pe) != 0x4550) // "PE\0\0"
        throw std::runtime_error ("not a PE file: no PE signature");

    // COFF header, then the optional header, whose layout depends on its
    // magic: PE32 (32-bit modules) or PE32+ (64-bit modules).
    const auto sectionCount = file.u16 (pe + 6);
    const auto optionalSize = file.u16 (pe + 20);
    const auto optional = pe + 24;
    const auto magic = file.u16 (optional);

    if (magic != 0x10B && magic != 0x20B)
        throw std::runtime_error ("PE file: optional header is neither PE32 nor PE32+");

    // The directory count is the four bytes just before the directories in both layouts.
    const std::uint64_t directoriesAt = optional + (magic == 0x10B ? 96 : 112);
    const auto directoryCount = file.u32 (directoriesAt - 4);

    if (directoryCount == 0)
        return {};

    const auto exportRva = file.u32 (directoriesAt), exportSize = file.u32 (directoriesAt + 4);

    if (exportRva == 0 || exportSize == 0)
        return {};

    std::vector<Section> sections;

    for (std::uint32_t i = 0; i < sectionCount; ++i)
    {
        // Section headers are 40 bytes each and start after the optional header's stated size.
        // With pe at 0x80 and a size of 240, the first is at 0x188.
        const auto at = optional + optionalSize + 40u * i;
        sections.push_back ({ file.u32 (at + 12), file.u32 (at + 8), file.u32 (at + 20), file.u32 (at + 16) });
    }

    // Tables are found by their address once loaded (RVA); the section that
    // holds an address gives its place in the file.
    const auto fileOffset = [&sections] (std::uint32_t rva) -> std::uint64_t
    {
        for (const auto& s : sections)
        {
            const auto extent = std::max (s.virtualSize, s.rawSize);

            // An address past rawSize has no bytes in the file, even if the section is larger in
            // memory. For a section loaded at 0x3000 and stored at 0x400, 0x3028 maps to 0x428.
            if (rva >= s.virtualAddress && rva - s.virtualAddress < extent && rva - s.virtualAddress < s.rawSize)
                return static_cast<std::uint64_t> (s.rawOffset) + (rva - s.virtualAddress);
        }

        throw std::runtime_error ("PE file: address " + std::to_string (rva) + " lies in no section's data");
    };

    const auto directory = fileOffset (exportRva);
    const auto nameCount = file.u32 (directory + 24);
    const auto namesAt = fileOffset (file.u32 (directory + 32));

    std::set<std::string> names;

    // Each entry is itself a loaded address and needs its own translation.
    for (std::uint32_t i = 0; i < nameCount; ++i)
        names.insert (file.text (fileOffset (file.u32 (namesAt + 4u * i))));

    return names;
}
} // namespace HostTest
