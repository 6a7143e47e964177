#include "StateStreamCheck.h"

#include "state/Utf8.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace StateStreamCheck
{
namespace
{
constexpr std::size_t bankChunkSizeOffset = 156, bankHeaderSize = 160;
constexpr std::string_view privateDataTag = "JUCEPrivateData";

bool startsWith (const char* data, std::size_t size, std::size_t offset, const char (&tag)[5]) noexcept
{
    return offset <= size && size - offset >= 4 && std::memcmp (data + offset, tag, 4) == 0;
}

std::uint32_t bigEndian32 (const char* p) noexcept
{
    const auto* b = reinterpret_cast<const unsigned char*> (p);
    return (std::uint32_t) b[0] << 24 | (std::uint32_t) b[1] << 16 | (std::uint32_t) b[2] << 8 | (std::uint32_t) b[3];
}

std::uint64_t littleEndian (const char* p, int bytes) noexcept
{
    std::uint64_t value = 0;

    for (int i = bytes; --i >= 0;)
        value = (value << 8) | static_cast<unsigned char> (p[i]);

    return value;
}

/** True when a UTF-8 lead byte near the end of the text announces more bytes
    than follow it. */
bool endsInsideCharacter (std::string_view text) noexcept
{
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back)
    {
        const auto byte = static_cast<unsigned char> (text[text.size() - back]);
        const std::size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;

        if (length > back)
            return true;
    }

    return false;
}

/** Reads JUCE's binary ValueTree format (juce::ValueTree::writeToStream) front
    to back, accepting only what JUCE stores in its private data. */
class PrivateDataReader
{
public:
    PrivateDataReader (const char* d, std::size_t n) noexcept : data (d), size (n) {}

    bool isPlainTree() noexcept
    {
        std::string_view type;
        int numProperties = 0, numChildren = 0;

        if (! readString (type) || type.empty() || ! readCompressedInt (numProperties) || numProperties < 0)
            return false;

        for (int i = 0; i < numProperties; ++i)
        {
            std::string_view name;

            if (! readString (name) || name.empty() || ! readPlainValue())
                return false;
        }

        return readCompressedInt (numChildren) && numChildren == 0;
    }

private:
    // A zero-terminated UTF-8 string.
    bool readString (std::string_view& text) noexcept
    {
        const auto* end = static_cast<const char*> (std::memchr (data + pos, 0, size - pos));

        if (end == nullptr)
            return false;

        text = std::string_view (data + pos, (std::size_t) (end - (data + pos)));
        pos += text.size() + 1;
        return Utf8::isValid (text);
    }

    // juce::OutputStream::writeCompressedInt: a byte holding the sign (bit 7)
    // and the number of bytes (up to 4) of the magnitude that follows.
    bool readCompressedInt (int& value) noexcept
    {
        if (pos >= size)
            return false;

        const auto sizeByte = static_cast<unsigned char> (data[pos++]);
        const int numBytes = sizeByte & 0x7f;

        if (numBytes > 4 || size - pos < (std::size_t) numBytes)
            return false;

        const auto magnitude = (std::uint32_t) littleEndian (data + pos, numBytes);
        pos += (std::size_t) numBytes;

        if (magnitude > 0x7fffffffu)
            return false;

        value = (sizeByte & 0x80) != 0 ? -(int) magnitude : (int) magnitude;
        return true;
    }

    // juce::var::writeToStream for a number, a switch or text: the byte count,
    // a type marker, the value.
    bool readPlainValue() noexcept
    {
        enum
        {
            intMarker = 1,
            trueMarker = 2,
            falseMarker = 3,
            doubleMarker = 4,
            stringMarker = 5,
            int64Marker = 6
        };

        int numBytes = 0;

        if (! readCompressedInt (numBytes) || numBytes < 1 || size - pos < (std::size_t) numBytes)
            return false;

        const auto marker = data[pos];
        const auto payload = std::string_view (data + pos + 1, (std::size_t) numBytes - 1);
        pos += (std::size_t) numBytes;

        switch (marker)
        {
            case trueMarker:
            case falseMarker: return payload.empty();
            case intMarker: return payload.size() == 4;
            case int64Marker:
            case doubleMarker: return payload.size() == 8;
            case stringMarker: return Utf8::isValid (payload.substr (0, payload.find ('\0')));
            default: return false;
        }
    }

    const char* data;
    std::size_t size;
    std::size_t pos = 0;
};

/** The processor chunk as JUCE's component hands it on: with the private-data
    trailer at its end when the chunk ends in the trailer's tag (the chunk,
    8 zero bytes, the tree, its length as 8 bytes, the tag). */
bool isAcceptableChunk (const char* chunk, std::size_t size) noexcept
{
    const auto tagSize = privateDataTag.size();

    if (size < tagSize + 8)
        return true;

    // JUCE compares the last bytes with the tag as UTF-8 text, and a lead byte
    // there would make it step up to three bytes past the chunk.
    if (endsInsideCharacter (std::string_view (chunk + size - tagSize, tagSize)))
        return false;

    if (std::string_view (chunk + size - tagSize, tagSize) != privateDataTag)
        return true;

    const auto treeSize = littleEndian (chunk + size - tagSize - 8, 8);

    if (size < tagSize + 16 || treeSize > size - tagSize - 16)
        return false;

    const auto treeStart = size - tagSize - 8 - (std::size_t) treeSize;
    return treeSize == 0 || PrivateDataReader (chunk + treeStart, (std::size_t) treeSize).isPlainTree();
}
} // namespace

// A "VstW" block: its header (8 bytes plus the length at offset 4), then the
// 160-byte VST 2 bank header ("CcnK") whose last field is the chunk's size,
// then the chunk; JUCE reads the smaller of that size and the bytes present.
bool isAcceptableVstWBlock (const char* data, std::size_t size) noexcept
{
    if (! startsWith (data, size, 0, "VstW") || size < 8 || size > 0x7fffffffu)
        return false;

    const auto bankOffset = (std::size_t) bigEndian32 (data + 4) + 8;

    if (bankOffset > size || size - bankOffset < bankHeaderSize || ! startsWith (data, size, bankOffset, "CcnK"))
        return false;

    const auto chunkSizeField = (std::int32_t) bigEndian32 (data + bankOffset + bankChunkSizeOffset);

    if (chunkSizeField < 0)
        return false;

    const auto present = size - bankOffset - bankHeaderSize;
    const auto chunkSize = (std::size_t) chunkSizeField < present ? (std::size_t) chunkSizeField : present;
    return isAcceptableChunk (data + bankOffset + bankHeaderSize, chunkSize);
}

// A .vstpreset file: the chunk list's offset at 40, "List" and its entry count
// there, then 20-byte entries; every "Comp" entry names a "VstW" block inside
// the file.
bool isAcceptablePresetFile (const char* data, std::size_t size) noexcept
{
    if (! startsWith (data, size, 0, "VST3") || size < 48 || size > 0x7fffffffu)
        return false;

    const auto listOffset = (std::size_t) littleEndian (data + 40, 4);

    if (! startsWith (data, size, listOffset, "List") || size - listOffset < 8)
        return false;

    const auto entryCount = (std::size_t) littleEndian (data + listOffset + 4, 4);

    if (entryCount == 0 || entryCount > (size - listOffset - 8) / 20)
        return false;

    for (std::size_t i = 0; i < entryCount; ++i)
    {
        const auto* entry = data + listOffset + 8 + 20 * i;

        if (std::memcmp (entry, "Comp", 4) != 0)
            continue;

        const auto offset = littleEndian (entry + 4, 8);
        const auto length = littleEndian (entry + 12, 8);

        if (offset > size || length > size - offset || ! isAcceptableVstWBlock (data + offset, (std::size_t) length))
            return false;
    }

    return true;
}

bool isAcceptable (const char* data, std::size_t size) noexcept
{
    return isAcceptableVstWBlock (data, size) || isAcceptablePresetFile (data, size);
}
} // namespace StateStreamCheck
