#include "Vst3PresetFile.h"

#include "Identity.h"
#include "state/StateChunk.h"

namespace Vst3PresetFile
{
namespace
{
constexpr size_t headerSize = 48; // "VST3", version, 32-character class ID, list offset
constexpr size_t classIdOffset = 8, listOffsetField = 40;
constexpr size_t bankHeaderSize = 160; // JUCE's VST 2 fxBank block before the chunk
constexpr size_t vstwHeaderSize = 16;  // "VstW", header size 8, version 1, bypass
constexpr const char* privateDataIdentifier = "JUCEPrivateData";

void appendBigEndian (juce::MemoryOutputStream& out, juce::uint32 value) { out.writeIntBigEndian ((int) value); }

juce::uint32 bigEndianAt (const juce::MemoryBlock& bytes, size_t offset)
{
    return juce::ByteOrder::bigEndianInt (juce::addBytesToPointer (bytes.getData(), offset));
}

juce::uint32 fourCharacterCode (const char* code) { return juce::ByteOrder::bigEndianInt (code); }

// JUCE's private data after the processor's chunk: a ValueTree holding the
// host bypass (off), between a zero and its own size, then the identifier.
void appendPrivateData (juce::MemoryOutputStream& out)
{
    juce::MemoryOutputStream tree;
    tree.writeString (privateDataIdentifier);
    tree.writeCompressedInt (1); // one property
    tree.writeString ("Bypass");
    tree.writeCompressedInt (1); // a var of one byte:
    tree.writeByte (3);          // false
    tree.writeCompressedInt (0); // no children

    out.writeInt64 (0);
    out.write (tree.getData(), tree.getDataSize());
    out.writeInt64 ((juce::int64) tree.getDataSize());
    out << privateDataIdentifier;
}

bool hasCode (const juce::MemoryBlock& bytes, size_t offset, const char* code)
{
    return offset + 4 <= bytes.getSize()
        && std::memcmp (static_cast<const char*> (bytes.getData()) + offset, code, 4) == 0;
}

// The "Comp" chunk's offset and size, from the chunk list.
std::optional<juce::Range<juce::int64>> findComponentState (const juce::MemoryBlock& file)
{
    const auto size = (juce::int64) file.getSize();
    const auto listOffset =
        (juce::int64) juce::ByteOrder::littleEndianInt64 (juce::addBytesToPointer (file.getData(), listOffsetField));

    if (listOffset < (juce::int64) headerSize || listOffset > size - 8 || ! hasCode (file, (size_t) listOffset, "List"))
        return {};

    const auto count = (juce::int64) juce::ByteOrder::littleEndianInt (
        juce::addBytesToPointer (file.getData(), (size_t) listOffset + 4));

    for (juce::int64 i = 0; i < count && listOffset + 8 + 20 * (i + 1) <= size; ++i)
    {
        const auto entry = (size_t) (listOffset + 8 + 20 * i);
        const auto offset =
            (juce::int64) juce::ByteOrder::littleEndianInt64 (juce::addBytesToPointer (file.getData(), entry + 4));
        const auto length =
            (juce::int64) juce::ByteOrder::littleEndianInt64 (juce::addBytesToPointer (file.getData(), entry + 12));

        if (hasCode (file, entry, "Comp") && offset >= 0 && length >= 0 && offset <= size && length <= size - offset)
            return juce::Range<juce::int64> (offset, offset + length);
    }

    return {};
}
} // namespace

juce::String componentClassId()
{
    // 'V' 'S' 'T', the VST 2 ID, then the first nine bytes of the name in
    // lower case (zeros past its end), as JUCE derives it for a plug-in that
    // can replace its VST 2 version.
    juce::String digits = juce::String::toHexString (('V' << 16) | ('S' << 8) | 'T')
        + juce::String::toHexString ((int) Identity::pluginCode).paddedLeft ('0', 8);
    const juce::String name (Identity::name);

    for (int i = 0; i < 9; ++i)
    {
        const auto byte = (size_t) i < name.getNumBytesAsUTF8() ? (juce::uint8) name.toRawUTF8()[i] : (juce::uint8) 0;
        digits << juce::String::toHexString (
                      (int) (juce::uint8) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) byte))
                      .paddedLeft ('0', 2);
    }

    return digits.toUpperCase();
}

juce::MemoryBlock componentState (const juce::MemoryBlock& stateChunk)
{
    juce::MemoryOutputStream out;
    appendBigEndian (out, fourCharacterCode ("VstW"));
    appendBigEndian (out, 8); // header size
    appendBigEndian (out, 1); // version
    appendBigEndian (out, 0); // host bypass off

    juce::MemoryOutputStream processorState;
    processorState.write (stateChunk.getData(), stateChunk.getSize());
    appendPrivateData (processorState);
    const auto chunkSize = (juce::uint32) processorState.getDataSize();

    // The fxBank block: magic, byte size, bank magic, version 2, ID, version
    // code, the program count and future fields (zero), then the chunk size.
    juce::MemoryBlock bank (bankHeaderSize, true);
    const auto put = [&bank] (size_t offset, juce::uint32 value)
    {
        for (size_t i = 0; i < 4; ++i)
            bank[offset + i] = (char) ((value >> (24 - 8 * i)) & 0xffu);
    };
    put (0, fourCharacterCode ("CcnK"));
    put (4, (juce::uint32) (bankHeaderSize - 8) + chunkSize);
    put (8, fourCharacterCode ("FBCh"));
    put (12, 2);
    put (16, (juce::uint32) Identity::pluginCode);
    put (20, (juce::uint32) Identity::versionCode);
    put (bankHeaderSize - 4, chunkSize);

    out << bank;
    out.write (processorState.getData(), processorState.getDataSize());
    return out.getMemoryBlock();
}

juce::MemoryBlock write (const juce::MemoryBlock& stateChunk)
{
    const auto component = componentState (stateChunk);

    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1); // format version
    out.write (componentClassId().toRawUTF8(), 32);
    out.writeInt64 ((juce::int64) (headerSize + component.getSize())); // where the list is
    out << component;
    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 ((juce::int64) headerSize);
    out.writeInt64 ((juce::int64) component.getSize());
    return out.getMemoryBlock();
}

bool looksLikePresetFile (const juce::MemoryBlock& bytes)
{
    return bytes.getSize() >= headerSize && hasCode (bytes, 0, "VST3");
}

std::optional<juce::MemoryBlock> read (const juce::MemoryBlock& file, juce::String& error)
{
    if (! looksLikePresetFile (file))
    {
        error = "not a VST 3 preset file";
        return {};
    }

    const juce::String classId (static_cast<const char*> (file.getData()) + classIdOffset, 32);

    if (! classId.equalsIgnoreCase (componentClassId()))
    {
        error = "a VST 3 preset of another plug-in (class " + classId + ")";
        return {};
    }

    const auto range = findComponentState (file);

    if (! range.has_value())
    {
        error = "a VST 3 preset file without the plug-in's state (no readable \"Comp\" chunk)";
        return {};
    }

    juce::MemoryBlock state (juce::addBytesToPointer (file.getData(), range->getStart()), (size_t) range->getLength());
    const auto stateSize = state.getSize();

    if (stateSize < vstwHeaderSize + bankHeaderSize || bigEndianAt (state, 0) != fourCharacterCode ("VstW")
        || bigEndianAt (state, vstwHeaderSize) != fourCharacterCode ("CcnK")
        || bigEndianAt (state, vstwHeaderSize + 8) != fourCharacterCode ("FBCh"))
    {
        error = "a VST 3 preset whose state is not in this plug-in's framing";
        return {};
    }

    const auto chunkSize = (size_t) bigEndianAt (state, vstwHeaderSize + bankHeaderSize - 4);
    const auto chunkStart = vstwHeaderSize + bankHeaderSize;

    if (chunkSize > stateSize - chunkStart)
    {
        error = "a VST 3 preset whose state is cut short";
        return {};
    }

    // The processor's chunk says its own length; JUCE's private data follows.
    juce::MemoryBlock chunk (juce::addBytesToPointer (state.getData(), chunkStart), chunkSize);

    if (chunkSize >= 8 && juce::ByteOrder::littleEndianInt (chunk.getData()) == StateChunk::magic)
    {
        const auto length = (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (chunk.getData(), 4));

        if (length + 9 <= chunkSize)
            chunk.setSize (length + 9);
    }

    return chunk;
}
} // namespace Vst3PresetFile
