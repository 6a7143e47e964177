// State chunks that JUCE 7.0.5's parsers mishandle, both found by state_fuzzer:
//
// - Text that is not valid UTF-8. JUCE's string and XML code step through
//   UTF-8 trusting each lead byte; a lead byte at the end of the text
//   (fuzz/corpus/state/crash-utf8-lead-byte-at-end-of-cdata.bin) made the
//   parser read past the end of its copy of the text, a heap-buffer-overflow
//   under AddressSanitizer. Such chunks are ignored like any other bad state;
//   valid multi-byte text still restores.
// - Text that ends inside a hexadecimal character reference ("&#x" and hex
//   digits, then the end): JUCE's parser steps over the end of the text
//   (fuzz/corpus/state/crash-hex-char-reference-at-end-of-text.bin). Such
//   text is not well-formed and is ignored.
// - Exponents of ten or more significant digits. JUCE's getDoubleValue
//   gathers them in an int, which overflows (undefined behaviour, reported by
//   UBSan; fuzz/corpus/state/crash-exponent-digits-overflow-int.bin). They read
//   as the infinity or zero that they stand for.
#include <PluginProcessor.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
struct NotificationCounter final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++count; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    int count = 0;
};

// The framing written out by hand: magic, length of the text, text, zero byte.
std::vector<std::uint8_t> frame (const std::string& text)
{
    const auto length = (std::uint32_t) text.size();
    std::vector<std::uint8_t> chunk { 0x56, 0x43, 0x32, 0x21,
                                      (std::uint8_t) length, (std::uint8_t) (length >> 8),
                                      (std::uint8_t) (length >> 16), (std::uint8_t) (length >> 24) };
    chunk.insert (chunk.end(), text.begin(), text.end());
    chunk.push_back (0);
    return chunk;
}

std::vector<float> valuesOf (const juce::AudioProcessor& processor)
{
    std::vector<float> values;

    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

struct Restore
{
    explicit Restore (const std::string& text)
    {
        processor.addListener (&counter);
        const auto chunk = frame (text);
        processor.setStateInformation (chunk.data(), (int) chunk.size());
        processor.removeListener (&counter);
    }

    bool hqIsOn() const { return processor.getParameters()[1]->getValue() >= 0.5f; }

    QuillanthorpeAudioProcessor processor;
    NotificationCounter counter;
};

const std::string openingTag = "<QuillanthorpeSettings hq=\"0\"";
} // namespace

TEST (StateChunkUtf8, TextThatIsNotValidUtf8ChangesNothingAndNotifiesNothing)
{
    const std::vector<float> defaults = valuesOf (QuillanthorpeAudioProcessor());

    const struct { const char* label; std::string text; } cases[] = {
        { "lead byte at the end of a CDATA section", openingTag + "><![CDATA[\xff" },
        { "three-byte lead at the end of the text", openingTag + "/>\xe2\x82" },
        { "lead byte at the end of an attribute value", openingTag + " x=\"\xf0\x9f\x98" },
        { "lead byte before a plain character", openingTag + " x=\"\xc3\"/>" },
        { "stray continuation byte", openingTag + " x=\"\xa9\"/>" },
        { "byte that starts no sequence", openingTag + " x=\"\xff\"/>" },
        { "invalid byte in a text child", openingTag + ">caf\xe9</QuillanthorpeSettings>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const Restore restore (c.text);
        EXPECT_EQ (valuesOf (restore.processor), defaults);
        EXPECT_EQ (restore.counter.count, 0);
    }
}

TEST (StateChunkUtf8, ValidMultiByteTextStillRestores)
{
    const struct { const char* label; std::string text; } cases[] = {
        { "two-, three- and four-byte characters in an extra attribute",
          openingTag + " note=\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"/>" },
        { "multi-byte characters in CDATA", openingTag + "><![CDATA[\xc3\xa9]]></QuillanthorpeSettings>" },
        { "invalid bytes only after a zero byte that ends the text", openingTag + "/>" + std::string (1, '\0') + "\xff\xc3" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const Restore restore (c.text);
        EXPECT_FALSE (restore.hqIsOn());
        EXPECT_EQ (restore.counter.count, 9);
    }
}

TEST (StateChunkExponents, ExponentsTooLongForAnIntReadAsInfinityOrZero)
{
    const Restore restore (std::string ("<QuillanthorpeSettings")
                           + " gateThr=\"0.5e-99999999999999999999\""
                           + " trimOut=\"-1E-4294967296\""
                           + " trimInput=\"0.25e0000000000000000000000001\""
                           + " hq=\"1e-0000000000000000000000000007\""
                           + " clipOutput=\"5E3333333333333333333333333333333333333\"/>");

    const auto& parameters = restore.processor.getParameters();
    EXPECT_EQ (parameters[3]->getValue(), 0.0f);                  // 0.5 x 10^-huge: zero
    EXPECT_EQ (parameters[7]->getValue(), 0.0f);                  // -0, the bottom of the range
    EXPECT_EQ (parameters[2]->getValue(), 1.0f);                  // 2.5, clamped by the range
    EXPECT_EQ (parameters[1]->getValue(), (float) 1.0e-7);        // leading zeros are not digits that count
    EXPECT_EQ (parameters[8]->getValue(), 1.0f);                  // infinity keeps the current value
    EXPECT_EQ (restore.counter.count, 9);
}

TEST (StateChunkHexReference, TextEndingInsideAHexReferenceChangesNothing)
{
    const std::vector<float> defaults = valuesOf (QuillanthorpeAudioProcessor());

    for (const auto* end : { "&#x", "&#X4", "&#x0041", "&#xfffffffff" })
    {
        for (const auto& text : { openingTag + " x=\"" + end, openingTag + "><a>" + end, openingTag + "/>" + end })
        {
            SCOPED_TRACE (text);
            const Restore restore (text);
            EXPECT_EQ (valuesOf (restore.processor), defaults);
            EXPECT_EQ (restore.counter.count, 0);
        }
    }
}

TEST (StateChunkHexReference, CompleteHexReferencesStillRestore)
{
    const Restore restore (openingTag + " note=\"&#x41;&#X263a;\"/>");
    EXPECT_FALSE (restore.hqIsOn());
    EXPECT_EQ (restore.counter.count, 9);
}
