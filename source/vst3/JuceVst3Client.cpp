// JUCE's VST 3 client, with one change to what hosts see: the component
// accepts a state stream only in the two framings a VST 3 host writes for it,
// and refuses anything else with the processor's state unchanged.
//
// JUCE 7.0.5's component hands any stream it does not recognise to the
// processor as a bare chunk, and follows the offsets inside a "VstW" stream or
// a .vstpreset file without checking them against the stream's size; a damaged
// project could make it read outside the stream.
//
// JUCE's factory registers its component through a function named
// createComponentInstance. A function-like macro renames JUCE's definition of
// it (the definition is followed by a parenthesis, the registration is not), so
// the registration picks up the function of the same name declared here, which
// makes the checking component below.

namespace Steinberg
{
class FUnknown;
namespace Vst { class IHostApplication; }
} // namespace Steinberg

static Steinberg::FUnknown* createComponentInstance (Steinberg::Vst::IHostApplication*);

#define createComponentInstance(host) juceCreateComponentInstance [[maybe_unused]] (host)
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp>
#undef createComponentInstance

#include <cstring>

namespace
{
using Steinberg::int32;
using Steinberg::int64;
using Steinberg::tresult;

bool startsWith (const char* data, size_t size, size_t offset, const char (&tag)[5]) noexcept
{
    return offset <= size && size - offset >= 4 && std::memcmp (data + offset, tag, 4) == 0;
}

juce::uint32 bigEndianAt (const char* data, size_t offset) noexcept
{
    return juce::ByteOrder::bigEndianInt (data + offset);
}

// A "VstW" block: its header (8 bytes plus the length at offset 4), then the
// 160-byte VST 2 bank header ("CcnK"), then the chunk.
bool isVstWBlock (const char* data, size_t size) noexcept
{
    constexpr size_t bankHeaderSize = 160;

    if (! startsWith (data, size, 0, "VstW") || size < 8)
        return false;

    const auto bankOffset = (size_t) bigEndianAt (data, 4) + 8;
    return bankOffset <= size
        && size - bankOffset >= bankHeaderSize
        && startsWith (data, size, bankOffset, "CcnK");
}

// A .vstpreset file: the chunk list's offset at 40, "List" and its entry count
// there, then 20-byte entries; every "Comp" entry names a "VstW" block inside
// the file.
bool isPresetFile (const char* data, size_t size) noexcept
{
    if (! startsWith (data, size, 0, "VST3") || size < 48)
        return false;

    const auto listOffset = (size_t) juce::ByteOrder::littleEndianInt (data + 40);

    if (! startsWith (data, size, listOffset, "List") || size - listOffset < 8)
        return false;

    const auto entryCount = (size_t) juce::ByteOrder::littleEndianInt (data + listOffset + 4);

    if (entryCount == 0 || entryCount > (size - listOffset - 8) / 20)
        return false;

    for (size_t i = 0; i < entryCount; ++i)
    {
        const auto* entry = data + listOffset + 8 + 20 * i;

        if (std::memcmp (entry, "Comp", 4) != 0)
            continue;

        const auto offset = juce::ByteOrder::littleEndianInt64 (entry + 4);
        const auto length = juce::ByteOrder::littleEndianInt64 (entry + 12);

        if (offset > size || length > size - offset || ! isVstWBlock (data + offset, (size_t) length))
            return false;
    }

    return true;
}

juce::MemoryBlock readWholeStream (Steinberg::IBStream& stream)
{
    juce::MemoryOutputStream data;
    char block[4096];

    for (;;)
    {
        int32 bytesRead = 0;

        if (stream.read (block, (int32) sizeof (block), &bytesRead) != Steinberg::kResultOk || bytesRead <= 0)
            break;

        data.write (block, (size_t) bytesRead);
    }

    return data.getMemoryBlock();
}

class QuillanthorpeVST3Component final : public juce::JuceVST3Component
{
public:
    using JuceVST3Component::JuceVST3Component;

    tresult PLUGIN_API setState (Steinberg::IBStream* state) override
    {
        if (state == nullptr)
            return Steinberg::kInvalidArgument;

        if (state->seek (0, Steinberg::IBStream::kIBSeekSet, nullptr) != Steinberg::kResultOk)
            return Steinberg::kResultFalse;

        const auto data = readWholeStream (*state);
        const auto* bytes = static_cast<const char*> (data.getData());

        if (! isVstWBlock (bytes, data.getSize()) && ! isPresetFile (bytes, data.getSize()))
            return Steinberg::kResultFalse;

        return JuceVST3Component::setState (state);
    }
};
} // namespace

static Steinberg::FUnknown* createComponentInstance (Steinberg::Vst::IHostApplication* host)
{
    return static_cast<Steinberg::Vst::IAudioProcessor*> (new QuillanthorpeVST3Component (host));
}
