// libFuzzer target: arbitrary bytes as a stored state chunk.
//
// Every input goes to setStateInformation of a fresh processor. Whatever the
// bytes, afterwards:
// - every parameter's normalised value is finite; a float parameter's is
//   within 0..1 and its plain value within its range;
// - bytes that cannot be a chunk by their framing alone (8 bytes or fewer,
//   another magic number, a length field of 0 or below) notify no listener and
//   leave the saved state byte for byte as it was;
// - a restore notifies all nine parameters or none;
// - the state saved now restores to the same state: saving it again, from this
//   processor or from a fresh one, gives the same bytes.
// A violated check aborts, which libFuzzer reports as a crash.
#include "PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "state_fuzzer: %s\n", what);
    std::abort();
}

// Counts the parameter notifications that reach the processor's listeners, as
// a host's wrapper receives them.
struct NotificationCounter final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++count; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    int count = 0;
};

void checkParameters (const QuillanthorpeAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();

        if (! std::isfinite (value))
            fail ("a parameter's normalised value is not finite");

        if (auto* floatParameter = dynamic_cast<juce::AudioParameterFloat*> (parameter))
        {
            if (value < 0.0f || value > 1.0f)
                fail ("a float parameter's normalised value is outside 0..1");

            const auto plain = floatParameter->get();
            const auto& range = floatParameter->range;

            if (! (plain >= range.start && plain <= range.end))
                fail ("a float parameter's value is outside its range");
        }
    }
}

bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

juce::uint32 readLittleEndian32 (const std::uint8_t* bytes)
{
    return (juce::uint32) bytes[0] | ((juce::uint32) bytes[1] << 8) | ((juce::uint32) bytes[2] << 16)
        | ((juce::uint32) bytes[3] << 24);
}

// True when the framing alone rules the bytes out as a chunk.
bool framingRejects (const std::uint8_t* data, size_t size)
{
    if (size <= 8 || readLittleEndian32 (data) != 0x21324356u)
        return true;

    const auto length = readLittleEndian32 (data + 4);
    return length == 0 || length >= 0x80000000u; // 0 or negative as a signed 32-bit number
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    QuillanthorpeAudioProcessor processor;
    NotificationCounter counter;
    processor.addListener (&counter);

    juce::MemoryBlock before;
    processor.getStateInformation (before);

    processor.setStateInformation (data, (int) size);
    checkParameters (processor);

    const auto numParameters = processor.getParameters().size();

    if (counter.count != 0 && counter.count != numParameters)
        fail ("a restore notified some parameters but not all");

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    if (framingRejects (data, size))
    {
        if (counter.count != 0)
            fail ("bytes with an invalid framing notified the host");

        if (! sameBytes (before, saved))
            fail ("bytes with an invalid framing changed the state");
    }

    // The saved state must come back unchanged, on this processor and on a new one.
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    checkParameters (processor);

    juce::MemoryBlock again;
    processor.getStateInformation (again);

    if (! sameBytes (saved, again))
        fail ("saving, restoring and saving again changed the chunk");

    QuillanthorpeAudioProcessor fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());

    juce::MemoryBlock fromFresh;
    fresh.getStateInformation (fromFresh);

    if (! sameBytes (saved, fromFresh))
        fail ("a fresh processor restored from the chunk saves other bytes");

    processor.removeListener (&counter);
    return 0;
}
