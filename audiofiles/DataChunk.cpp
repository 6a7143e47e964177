#include "DataChunk.h"

#include <cstring>

namespace AudioFiles
{
namespace
{
// A walk through a damaged file stops here rather than reading a header per
// byte of a huge file.
constexpr int maxChunks = 4096;

bool readId (juce::InputStream& stream, char (&id)[4]) { return stream.read (id, 4) == 4; }

bool isId (const char (&id)[4], const char* name) { return std::memcmp (id, name, 4) == 0; }

bool isPrintableId (const char (&id)[4])
{
    for (auto c : id)
        if (c < 0x20 || c > 0x7e)
            return false;

    return true;
}

// Whether the bytes at position are another chunk's header (a printable ID
// and a size that fits the file) or the file's end.
bool chunkOrEndAt (juce::InputStream& stream, juce::int64 position, juce::int64 total, bool bigEndian)
{
    if (position >= total)
        return true;

    char id[4];

    if (total - position < 8 || ! stream.setPosition (position) || ! readId (stream, id))
        return false;

    const auto size = (juce::int64) (juce::uint32) (bigEndian ? stream.readIntBigEndian() : stream.readInt());
    return isPrintableId (id) && size <= total - position - 8;
}

std::optional<DataChunk> walkChunks (juce::InputStream& stream, juce::int64 total, bool bigEndian,
                                     std::optional<juce::int64> ds64DataSize)
{
    for (int i = 0; i < maxChunks; ++i)
    {
        char id[4];
        const auto start = stream.getPosition();

        if (total - start < 8 || ! readId (stream, id))
            return {};

        const auto size = (juce::int64) (juce::uint32) (bigEndian ? stream.readIntBigEndian() : stream.readInt());
        const auto body = start + 8;

        if (isId (id, "ds64") && size >= 16 && ! bigEndian)
        {
            stream.readInt64();                // the RIFF size
            ds64DataSize = stream.readInt64(); // the data size
        }
        else if (isId (id, "data") && ! bigEndian)
        {
            DataChunk chunk;
            chunk.offset = body;
            chunk.present = total - body;

            // RF64 and BW64 keep the real size in ds64. A plain WAV written
            // to a pipe leaves 0xFFFFFFFF, which is then a claim like any other.
            chunk.claimed = size == 0xffffffff && ds64DataSize.has_value() && *ds64DataSize >= 0 ? *ds64DataSize : size;

            chunk.nextIsChunk =
                chunk.truncated() || chunkOrEndAt (stream, body + chunk.claimed + (chunk.claimed & 1), total, false);
            return chunk;
        }
        else if (isId (id, "SSND") && bigEndian)
        {
            // Eight bytes of offset and block size, then the samples.
            if (size < 8)
                return {};

            const auto offset = (juce::int64) (juce::uint32) stream.readIntBigEndian();
            DataChunk chunk;
            chunk.offset = body + 8 + offset;
            chunk.claimed = size - 8 - offset;
            chunk.present = total - chunk.offset;

            if (chunk.claimed < 0)
                return {};

            chunk.nextIsChunk = chunk.truncated() || chunkOrEndAt (stream, body + size + (size & 1), total, true);
            return chunk;
        }

        // Chunks are padded to an even length.
        const auto next = body + size + (size & 1);

        if (next > total || ! stream.setPosition (next))
            return {};
    }

    return {};
}
// Wave64: 16-byte GUIDs for IDs, 64-bit sizes that count the 24-byte chunk
// header, chunks aligned to 8 bytes.
std::optional<DataChunk> walkWave64 (juce::InputStream& stream, juce::int64 total)
{
    static constexpr juce::uint8 dataGuid[16] { 'd',  'a',  't',  'a',  0xf3, 0xac, 0xd3, 0x11,
                                                0x8c, 0xd1, 0x00, 0xc0, 0x4f, 0x8e, 0xdb, 0x8a };
    juce::int64 start = 40; // after the riff GUID, its size and the wave GUID

    for (int i = 0; i < maxChunks && total - start >= 24 && stream.setPosition (start); ++i)
    {
        juce::uint8 guid[16];

        if (stream.read (guid, 16) != 16)
            return {};

        const auto size = stream.readInt64();

        if (size < 24)
            return {};

        if (std::memcmp (guid, dataGuid, 16) == 0)
        {
            DataChunk chunk;
            chunk.offset = start + 24;
            chunk.claimed = size - 24;
            chunk.present = total - chunk.offset;
            return chunk;
        }

        if (size > total - start)
            return {};

        start += (size + 7) & ~(juce::int64) 7;
    }

    return {};
}

// CAF: big-endian 64-bit sizes; the data chunk starts with a 4-byte edit
// count, and a size of -1 means "to the end of the file".
std::optional<DataChunk> walkCaf (juce::InputStream& stream, juce::int64 total)
{
    juce::int64 start = 8; // after "caff", the version and the flags

    for (int i = 0; i < maxChunks && total - start >= 12 && stream.setPosition (start); ++i)
    {
        char id[4];

        if (! readId (stream, id))
            return {};

        const auto size = stream.readInt64BigEndian();

        if (isId (id, "data"))
        {
            if (size < 4)
                return {};

            DataChunk chunk;
            chunk.offset = start + 12 + 4;
            chunk.claimed = size - 4;
            chunk.present = total - chunk.offset;
            return chunk;
        }

        if (size < 0 || size > total - start - 12)
            return {};

        start += 12 + size;
    }

    return {};
}
} // namespace

std::optional<DataChunk> findDataChunk (juce::InputStream& stream)
{
    const auto total = stream.getTotalLength();
    char id[4], form[4];

    if (total < 12 || ! stream.setPosition (0) || ! readId (stream, id))
        return {};

    if (isId (id, "caff"))
        return walkCaf (stream, total);

    if (isId (id, "riff") && total >= 40)
    {
        static constexpr juce::uint8 riffGuid[12] { 0x2e, 0x91, 0xcf, 0x11, 0xa5, 0xd6,
                                                    0x28, 0xdb, 0x04, 0xc1, 0x00, 0x00 };
        juce::uint8 rest[12];

        if (stream.read (rest, 12) == 12 && std::memcmp (rest, riffGuid, 12) == 0)
            return walkWave64 (stream, total);

        return {};
    }

    stream.readInt(); // the whole file's size: often wrong, and not needed

    if (! readId (stream, form))
        return {};

    if ((isId (id, "RIFF") || isId (id, "RF64") || isId (id, "BW64")) && isId (form, "WAVE"))
        return walkChunks (stream, total, false, std::nullopt);

    if (isId (id, "FORM") && (isId (form, "AIFF") || isId (form, "AIFC")))
        return walkChunks (stream, total, true, std::nullopt);

    return {};
}
} // namespace AudioFiles
