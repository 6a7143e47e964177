// State chunks that JUCE 7.0.5's XML reader mishandles, and the reader of our
// own that replaced it for restoring state. Found by state_fuzzer:
//
// - Text that is not valid UTF-8: JUCE's string and XML code step through
//   UTF-8 trusting each lead byte and read past the text
//   (fuzz/corpus/state/crash-utf8-lead-byte-at-end-of-cdata.bin).
// - Text ending inside a hexadecimal character reference, or a reference with
//   no digits before its semicolon after an entity in text: JUCE's reader steps
//   over the end of the text (crash-hex-char-reference-at-end-of-text.bin,
//   overread-reference-without-digits.bin).
// - A processing instruction followed by text inside an element, and an entity
//   defined in a document type that refers to itself: JUCE's reader loops
//   forever (hang-*.bin).
// - Exponents of ten or more significant digits: JUCE's getDoubleValue gathers
//   them in an int, which overflows (crash-exponent-digits-overflow-int.bin).
//   They read as the infinity or zero that they stand for.
//
// Every such chunk now restores promptly or is ignored; the tests for each run
// under ctest's time limit, so a hang fails them rather than stalling the run.
#include <PluginProcessor.h>

#include <gtest/gtest.h>

#include <algorithm>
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
    std::vector<std::uint8_t> chunk (text.size() + 9, 0);
    const std::uint8_t header[] { 0x56,
                                  0x43,
                                  0x32,
                                  0x21,
                                  (std::uint8_t) length,
                                  (std::uint8_t) (length >> 8),
                                  (std::uint8_t) (length >> 16),
                                  (std::uint8_t) (length >> 24) };
    std::copy (std::begin (header), std::end (header), chunk.begin());
    std::copy (text.begin(), text.end(), chunk.begin() + 8);
    return chunk;
}

std::vector<float> valuesOf (const juce::AudioProcessor& processor)
{
    std::vector<float> values;

    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

std::vector<std::uint8_t> fromHex (const std::string& hex)
{
    std::vector<std::uint8_t> bytes;

    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back ((std::uint8_t) std::stoi (hex.substr (i, 2), nullptr, 16));

    return bytes;
}

struct Restore
{
    explicit Restore (const std::string& text) : Restore (frame (text)) {}

    explicit Restore (const std::vector<std::uint8_t>& chunk)
    {
        processor.addListener (&counter);
        processor.setStateInformation (chunk.data(), (int) chunk.size());
        processor.removeListener (&counter);
    }

    bool hqIsOn() const { return processor.getParameters()[1]->getValue() >= 0.5f; }

    /** The chunk was ignored: every parameter at its default, nobody told. */
    void expectIgnored() const
    {
        EXPECT_EQ (valuesOf (processor), valuesOf (QuillanthorpeAudioProcessor()));
        EXPECT_EQ (counter.count, 0);
    }

    /** The chunk was restored: its hq="0" applied, all nine re-sent. */
    void expectHqOffRestored() const
    {
        EXPECT_FALSE (hqIsOn());
        EXPECT_EQ (counter.count, 9);
    }

    QuillanthorpeAudioProcessor processor;
    NotificationCounter counter;
};

const std::string openingTag = "<QuillanthorpeSettings hq=\"0\"";
} // namespace

TEST (StateChunkUtf8, TextThatIsNotValidUtf8ChangesNothingAndNotifiesNothing)
{
    const struct
    {
        const char* label;
        std::string text;
    } cases[] = {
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
        Restore (c.text).expectIgnored();
    }
}

TEST (StateChunkUtf8, ValidMultiByteTextStillRestores)
{
    const struct
    {
        const char* label;
        std::string text;
    } cases[] = {
        { "two-, three- and four-byte characters in an extra attribute",
          openingTag + " note=\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"/>" },
        { "multi-byte characters in CDATA", openingTag + "><![CDATA[\xc3\xa9]]></QuillanthorpeSettings>" },
        { "invalid bytes only after a zero byte that ends the text",
          openingTag + "/>" + std::string (1, '\0') + "\xff\xc3" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        Restore (c.text).expectHqOffRestored();
    }
}

TEST (StateChunkExponents, ExponentsTooLongForAnIntReadAsInfinityOrZero)
{
    const Restore restore (std::string ("<QuillanthorpeSettings") + " gateThr=\"0.5e-99999999999999999999\""
                           + " trimOut=\"-1E-4294967296\"" + " trimInput=\"0.25e0000000000000000000000001\""
                           + " hq=\"1e-0000000000000000000000000007\""
                           + " clipOutput=\"5E3333333333333333333333333333333333333\"/>");

    const auto& parameters = restore.processor.getParameters();
    EXPECT_EQ (parameters[3]->getValue(), 0.0f);           // 0.5 x 10^-huge: zero
    EXPECT_EQ (parameters[7]->getValue(), 0.0f);           // -0, the bottom of the range
    EXPECT_EQ (parameters[2]->getValue(), 1.0f);           // 2.5, clamped by the range
    EXPECT_EQ (parameters[1]->getValue(), (float) 1.0e-7); // leading zeros are not digits that count
    EXPECT_EQ (parameters[8]->getValue(), 1.0f);           // infinity keeps the current value
    EXPECT_EQ (restore.counter.count, 9);
}

// Each of these made JUCE's reader loop forever or read outside the text;
// all are ignored at once, whole chunks as hosts stored them included.
TEST (StateChunkReader, InputsThatHungOrOverranJucesReaderAreIgnored)
{
    const struct
    {
        const char* label;
        std::vector<std::uint8_t> chunk;
    } cases[] = {
        { "instruction then text, length field past the data", fromHex ("56433221b00400053c613e3c3f3f3e3f") },
        { "entity defined in terms of itself",
          fromHex ("5643322146000040"
                   "3c21444f435459504578205b3c21454e544954592065203c7e3b263e3e5d3e3c6720653d2226653b") },
        { "reference without digits after an entity in text", fromHex ("5643322146fff6003c613e263c333e2623783b") },
        { "instruction then text", frame ("<a><?x?>y") },
        { "instruction then text, closed", frame ("<a><?x?>y</a>") },
        { "reference without digits, other tags", frame ("<T>&<a>&#x;") },
        { "our element, instruction then text, never closed", frame (openingTag + "><?pi data?> text") },
        { "our element, text ends inside a hex reference", frame (openingTag + " x=\"&#x") },
        { "our element, child text ends inside a hex reference", frame (openingTag + "><a>&#X4") },
        { "our element, text ends inside a decimal reference", frame (openingTag + "><a>&#12") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        Restore (c.chunk).expectIgnored();
    }
}

// What hosts have stored for the plug-in restores as before: our own chunk
// text, JUCE's writer's formatting, and every construct of well-formed XML the
// element may hold.
TEST (StateChunkReader, WellFormedVariationsRestore)
{
    juce::XmlElement fromJucesWriter ("QuillanthorpeSettings");
    for (const auto* id :
         { "bypassed", "trimInput", "gateThr", "gateRel", "mixPops", "mixGhosts", "trimOut", "clipOutput" })
        fromJucesWriter.setAttribute (id, "0.5");
    fromJucesWriter.setAttribute ("hq", "0");
    const auto multiLine = fromJucesWriter.toString().toStdString(); // declaration, line breaks, indentation
    ASSERT_NE (multiLine.find ("\n"), std::string::npos);

    const struct
    {
        const char* label;
        std::string text;
    } cases[] = {
        { "JUCE's writer, declaration and wrapped attributes", multiLine },
        { "instruction then text inside the element", openingTag + "><?pi data?> text</QuillanthorpeSettings>" },
        { "single quotes", "<QuillanthorpeSettings hq='0'/>" },
        { "space around '='", "<QuillanthorpeSettings hq = \"0\" />" },
        { "references in the value", "<QuillanthorpeSettings hq=\"&#48;&#x2e;&#X30;\"/>" },
        { "predefined entities in any case", "<QuillanthorpeSettings note=\"&lt;&GT;&Amp;&quot;&apos;\" hq=\"0\"/>" },
        { "first of two equal names counts", "<QuillanthorpeSettings hq=\"0\" hq=\"1\"/>" },
        { "comments and instructions before and inside",
          "<!-- a --><?xml version=\"1.0\"?><!--b--><QuillanthorpeSettings hq=\"0\"><!-- <x> -->"
          "<?y <z> ?><![CDATA[</QuillanthorpeSettings>]]></QuillanthorpeSettings>" },
        { "children with attributes, text and references",
          openingTag + "><a b='1' c=\"&amp;\">t&lt;<b/></a >&#x263a;</QuillanthorpeSettings>" },
        { "deep nesting", openingTag + ">" + [] { std::string t; for (int i = 0; i < 100000; ++i) t += "<a>"; return t; }()
                              + [] { std::string t; for (int i = 0; i < 100000; ++i) t += "</a>"; return t; }()
                              + "</QuillanthorpeSettings>" },
        { "anything after the element is not read", openingTag + "/><<<&#x;</b>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        Restore (c.text).expectHqOffRestored();
    }
}

// Text that JUCE's reader let through with a guess (an unknown entity kept as
// its name, a reference to no character, a close tag that matches nothing) or
// only took in part is refused as a whole: nothing the plug-in or JUCE ever
// wrote looks like this.
TEST (StateChunkReader, MalformedTextIsRefusedWhole)
{
    const struct
    {
        const char* label;
        std::string text;
    } cases[] = {
        { "document type", "<!DOCTYPE x [<!ENTITY e \"0\">]><QuillanthorpeSettings hq=\"&e;\"/>" },
        { "unknown entity", openingTag + " note=\"&e;\"/>" },
        { "reference without a semicolon", openingTag + " note=\"&amp\"/>" },
        { "reference to character 0", openingTag + " note=\"&#0;\"/>" },
        { "reference to a surrogate", openingTag + " note=\"&#xD800;\"/>" },
        { "reference past U+10FFFF", openingTag + " note=\"&#x110000;\"/>" },
        { "reference with no digits", openingTag + " note=\"&#x;\"/>" },
        { "decimal reference with a letter", openingTag + " note=\"&#1a;\"/>" },
        { "close tag of another element", openingTag + "><a></b></QuillanthorpeSettings>" },
        { "close tag of the element missing", openingTag + "><a/>" },
        { "unquoted value", openingTag + " note=1/>" },
        { "attribute without a value", openingTag + " note/>" },
        { "unterminated comment inside", openingTag + "><!-- </QuillanthorpeSettings>" },
        { "unterminated CDATA", openingTag + "><![CDATA[</QuillanthorpeSettings>" },
        { "unterminated instruction before", "<?xml " + openingTag + "/>" },
        { "overlong UTF-8", openingTag + " note=\"\xc0\xae\"/>" },
        { "UTF-8 surrogate", openingTag + " note=\"\xed\xa0\x80\"/>" },
        { "space between '<' and the name", "< QuillanthorpeSettings hq=\"0\"/>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        Restore (c.text).expectIgnored();
    }
}
