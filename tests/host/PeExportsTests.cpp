// The PE export reader on modules made here byte by byte: the 32-bit (PE32)
// and 64-bit (PE32+) header layouts, whose export directory entries lie at
// different offsets, and files that are damaged.

#include "PeExports.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace
{
void put (std::vector<char>& bytes, std::size_t offset, std::uint32_t value, int size)
{
    if (bytes.size() < offset + static_cast<std::size_t> (size))
        bytes.resize (offset + static_cast<std::size_t> (size));

    for (int i = 0; i < size; ++i)
        bytes[offset + static_cast<std::size_t> (i)] =
            static_cast<char> (static_cast<unsigned char> (value >> (8 * i)));
}

constexpr std::uint32_t sectionRva = 0x3000, sectionFileOffset = 0x400;

/** A module with one section holding an export directory that names
    `names`: loaded at 0x3000, stored at 0x400 in the file, so that reading
    the tables at their loaded addresses would miss them. */
std::vector<char> peModule (bool pe32Plus, const std::vector<std::string>& names, bool withExports = true)
{
    std::vector<char> b (sectionFileOffset, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    put (b, 0x3C, 0x80, 4);
    std::memcpy (b.data() + 0x80, "PE\0\0", 4);

    const std::size_t coff = 0x84, optional = coff + 20;
    const std::uint32_t directoriesAt = pe32Plus ? 112 : 96, optionalSize = directoriesAt + 16 * 8;
    put (b, coff, pe32Plus ? 0x8664 : 0x14C, 2);
    put (b, coff + 2, 1, 2); // one section
    put (b, coff + 16, optionalSize, 2);
    put (b, optional, pe32Plus ? 0x20B : 0x10B, 2);
    put (b, optional + directoriesAt - 4, 16, 4); // number of data directories

    // The section's data: the export directory (40 bytes), the name
    // pointers, then the names.
    std::vector<char> data (40, '\0');
    const auto namePointers = static_cast<std::uint32_t> (data.size());
    put (data, 24, static_cast<std::uint32_t> (names.size()), 4);
    put (data, 32, sectionRva + namePointers, 4);
    data.resize (data.size() + 4 * names.size());

    for (std::size_t i = 0; i < names.size(); ++i)
    {
        put (data, namePointers + 4 * i, sectionRva + static_cast<std::uint32_t> (data.size()), 4);
        data.insert (data.end(), names[i].begin(), names[i].end());
        data.push_back ('\0');
    }

    if (withExports)
    {
        put (b, optional + directoriesAt, sectionRva, 4);
        put (b, optional + directoriesAt + 4, static_cast<std::uint32_t> (data.size()), 4);
    }

    const auto section = optional + optionalSize;
    std::memcpy (b.data() + section, ".edata", 6);
    put (b, section + 8, static_cast<std::uint32_t> (data.size()), 4);
    put (b, section + 12, sectionRva, 4);
    put (b, section + 16, static_cast<std::uint32_t> (data.size()), 4);
    put (b, section + 20, sectionFileOffset, 4);

    b.insert (b.end(), data.begin(), data.end());
    return b;
}

const std::vector<std::string> vst3Names { "ExitDll", "GetPluginFactory", "InitDll" };
} // namespace

TEST (PeExports, NamesOf32And64BitModules)
{
    for (const bool pe32Plus : { false, true })
    {
        SCOPED_TRACE (pe32Plus ? "PE32+" : "PE32");
        EXPECT_EQ (HostTest::peExportedNames (peModule (pe32Plus, vst3Names)),
                   std::set<std::string> (vst3Names.begin(), vst3Names.end()));
        EXPECT_EQ (HostTest::peExportedNames (peModule (pe32Plus, { "main", "VSTPluginMain" })),
                   (std::set<std::string> { "VSTPluginMain", "main" }));
        EXPECT_EQ (HostTest::peExportedNames (peModule (pe32Plus, vst3Names, false)), std::set<std::string> {})
            << "a module without an export directory exports nothing";
    }
}

TEST (PeExports, DamagedFilesAreErrors)
{
    const auto good = peModule (true, vst3Names);

    auto notMz = good;
    notMz[0] = 'Z';

    auto notPe = good;
    notPe[0x81] = 'X';

    auto unknownMagic = good;
    put (unknownMagic, 0x84 + 20, 0x107, 2);

    auto namePastTheSection = good;
    put (namePastTheSection, sectionFileOffset + 40, sectionRva + 0x10000, 4);

    auto unterminatedName = good;
    unterminatedName.pop_back();

    const struct
    {
        const char* what;
        std::vector<char> bytes;
    } cases[] {
        { "empty file", {} },
        { "no MZ header", notMz },
        { "no PE signature", notPe },
        { "optional header neither PE32 nor PE32+", unknownMagic },
        { "name pointer outside every section", namePastTheSection },
        { "file cut inside the last name", unterminatedName },
        { "file cut inside the export directory",
          std::vector<char> (good.begin(), good.begin() + sectionFileOffset + 20) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_THROW (HostTest::peExportedNames (c.bytes), std::runtime_error);
    }
}
