// The stored-state chunk: its exact bytes, lossless values, and how a restore
// treats good, odd and broken chunks.
#include <PluginProcessor.h>
#include <state/StateChunk.h>

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>
#include <TestHelpers.h>

namespace
{
// Sizes the arrays below and bounds their loops, so it has to equal the number of parameters the
// processor registers. The notification counter fails on an index at or above it.
constexpr int numParameters = 9;

// Indexed like the processor's own parameter list, and also the order in which a save writes its
// attributes: EveryValueSurvivesSaveAndRestore compares attribute i with entry i. Reordering one
// side alone fails that test.
constexpr const char* parameterIds[numParameters] = { "bypassed", "hq",        "trimInput", "gateThr",   "gateRel",
                                                      "mixPops",  "mixGhosts", "trimOut",   "clipOutput" };

// The switches are bypassed, hq and clipOutput. They hold whatever float they are given, so tests
// may demand the exact bits back from them, while the other six are compared with what a plain
// setValue leaves.
constexpr bool isSwitch (int index) { return index == 0 || index == 1 || index == 8; }

using TestHelpers::bitsOf;

// Copying the bytes is the defined way to reinterpret them; reading the integer through a float
// pointer would break the aliasing rules.
float floatFromBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

/** The expected value text: the float widened to double, "%.20g", which drops
    trailing zeros and switches to exponent form below 1e-4. Call it under the
    "C" numeric locale (the tests run in it unless they change it). */
std::string valueText (float value)
{
    // 64 characters are ample: a sign, 20 digits, a point and either an exponent such as e-45 or
    // the leading 0.000 come to fewer than 30.
    char text[64];
    std::snprintf (text, sizeof (text), "%.20g", (double) value);
    return text;
}

/** The float that a value text stands for, read independently of JUCE. */
float parseValue (const std::string& text) { return (float) std::strtod (text.c_str(), nullptr); }

void appendLittleEndian (std::string& bytes, std::uint32_t value)
{
    // Shifts of 0, 8, 16 and 24 put the lowest byte first whatever the machine's own byte order,
    // so the default magic 0x21324356 comes out as 56 43 32 21.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back ((char) ((value >> shift) & 0xffu));
}

/** Frames text the way the chunk is laid out: magic, length, text, zero byte;
    the magic and the length field can be replaced to make broken chunks. */
juce::MemoryBlock frame (const std::string& text, std::optional<std::uint32_t> lengthField = {},
                         std::uint32_t magic = 0x21324356u)
{
    std::string bytes;
    appendLittleEndian (bytes, magic);
    // The length counts the text alone, without the eight header bytes or the closing zero. A
    // replaced value changes this field but not the bytes that follow, which is how the tests make
    // the field and the data disagree.
    appendLittleEndian (bytes, lengthField.value_or ((std::uint32_t) text.size()));
    bytes += text;
    bytes.push_back ('\0');
    return { bytes.data(), bytes.size() };
}

// Undoes frame(): skips the eight header bytes and drops the closing zero. It goes by the block's
// size and does not look at the length field, so that field needs a check of its own.
std::string textOf (const juce::MemoryBlock& chunk)
{
    // Sizes are unsigned, so without this a block of fewer than nine bytes would make the
    // subtraction below wrap round to a huge length.
    if (chunk.getSize() < 9)
        return {};

    return { static_cast<const char*> (chunk.getData()) + 8, chunk.getSize() - 9 };
}

/** The attributes of the chunk's element, in the order written. */
std::vector<std::pair<std::string, std::string>> attributesOf (const juce::MemoryBlock& chunk)
{
    std::vector<std::pair<std::string, std::string>> attributes;
    // The text needs a name of its own because the regex iterator keeps iterators into it; a
    // temporary would be gone before the loop ran.
    const auto text = textOf (chunk);
    // The leading space keeps the tag name from matching. Group 1 is the name, letters only, and
    // group 2 is everything up to the next double quote.
    const std::regex attribute (R"re( ([A-Za-z]+)="([^"]*)")re");

    for (std::sregex_iterator it (text.begin(), text.end(), attribute), end; it != end; ++it)
        attributes.emplace_back ((*it)[1].str(), (*it)[2].str());

    return attributes;
}

// Takes the normalised values that getValue reports, not the values in each parameter's own unit;
// floatParameter gives access to the latter.
std::array<float, numParameters> valuesOf (juce::AudioProcessor& processor)
{
    std::array<float, numParameters> values {};

    for (int i = 0; i < numParameters; ++i)
        values[(size_t) i] = processor.getParameters().getUnchecked (i)->getValue();

    return values;
}

juce::AudioParameterFloat& floatParameter (juce::AudioProcessor& processor, int index)
{
    // The cast to a reference throws std::bad_cast when the parameter has another type, so a wrong
    // index ends the test instead of reading through a null pointer.
    return dynamic_cast<juce::AudioParameterFloat&> (*processor.getParameters().getUnchecked (index));
}

void restore (juce::AudioProcessor& processor, const juce::MemoryBlock& chunk)
{
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
}

/** Counts the processor-level change notifications, which is what the
    wrappers pass on to the host. */
struct NotificationCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
    {
        // A failed ASSERT returns from this function at once, so a bad index is reported and never
        // used to write outside the two arrays.
        ASSERT_GE (index, 0);
        ASSERT_LT (index, numParameters);
        ++counts[(size_t) index];
        lastValues[(size_t) index] = newValue;
    }

    // The listener interface demands this override. Changes to the processor as a whole are
    // deliberately left out of the counts, which are about single parameters.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void reset()
    {
        counts = {};
        lastValues = {};
    }

    int total() const
    {
        int sum = 0;
        for (auto c : counts)
            sum += c;
        return sum;
    }

    // One count and one last value for each parameter index, so a test can tell a parameter sent
    // twice from two parameters sent once, and can check what was sent.
    std::array<int, numParameters> counts {};
    std::array<float, numParameters> lastValues {};
};

/** A processor moved off its defaults to distinct values (so that "kept" can
    be told from "reset" and from 0), with a listener attached afterwards. */
class RestoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No two are equal and none is the 0.25 that the tests restore into gateThr, so a value
        // that lands on the wrong parameter or fails to arrive shows up.
        const float settings[numParameters] = { 0.3f, 0.8f, 0.125f, 0.75f, 0.375f, 0.625f, 0.875f, 0.0625f, 0.2f };

        for (int i = 0; i < numParameters; ++i)
            processor.getParameters().getUnchecked (i)->setValue (settings[i]);

        // Read back instead of copied from the settings, because a parameter with a range may
        // report a slightly different float than it was given and the later comparisons are made
        // on bits.
        before = valuesOf (processor);
        processor.addListener (&counter);
    }

    // The counter is declared after the processor and so is destroyed first; detaching it here
    // keeps the processor from holding a pointer to a dead listener.
    void TearDown() override { processor.removeListener (&counter); }

    /** Back to the values set up above, with the notifications forgotten. */
    void resetToBefore()
    {
        for (int i = 0; i < numParameters; ++i)
            processor.getParameters().getUnchecked (i)->setValue (before[(size_t) i]);

        // Comes last so that anything reported while the values are put back is forgotten too.
        // Tests that loop over several chunks call this first, or a value restored in one round
        // would make the next round pass by itself.
        counter.reset();
    }

    // Pass -1 to demand that all nine are unchanged, since no index equals it. Comparing bits also
    // tells -0 from +0, which == would take as equal.
    void expectUnchangedExcept (int changedIndex)
    {
        const auto after = valuesOf (processor);

        for (int i = 0; i < numParameters; ++i)
        {
            if (i != changedIndex)
            {
                EXPECT_EQ (bitsOf (after[(size_t) i]), bitsOf (before[(size_t) i])) << parameterIds[i];
            }
        }
    }

    // A successful restore sends each parameter once, including those the chunk does not mention,
    // so both a missing and a doubled notification fail here.
    void expectAllNotifiedOnce()
    {
        for (int i = 0; i < numParameters; ++i)
            EXPECT_EQ (counter.counts[(size_t) i], 1) << parameterIds[i];
    }

    QuillanthorpeAudioProcessor processor;
    NotificationCounter counter;
    std::array<float, numParameters> before {};
};

/** The processor under another name: the tag follows getStrippedName. */
class RenamedProcessor : public QuillanthorpeAudioProcessor
{
public:
    // Holds a space, a hyphen, a dot and an underscore on purpose: TagFollowsTheStrippedName
    // expects the tag to begin with MyPluginv20, with all four dropped.
    const juce::String getName() const override { return "My Plug-in v.2_0"; }
};

/** Switches LC_NUMERIC for the lifetime of the object. */
class ScopedNumericLocale
{
public:
    // Calling setlocale with a null name only asks for the current setting. The answer is copied
    // into a string because a later setlocale call may overwrite the buffer it points to.
    explicit ScopedNumericLocale (const char* name) : previous (std::setlocale (LC_NUMERIC, nullptr))
    {
        // An unknown locale name makes setlocale return null and leaves the locale as it was, so
        // an inactive object has changed nothing.
        active = std::setlocale (LC_NUMERIC, name) != nullptr;
    }

    ~ScopedNumericLocale() { std::setlocale (LC_NUMERIC, previous.c_str()); }

    bool active = false;

private:
    std::string previous;
};
} // namespace

//==============================================================================
TEST (StateChunk, DefaultChunkByteForByte)
{
    QuillanthorpeAudioProcessor processor;
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);

    // The release default as the range computes it: (10 - 1) / (250 - 1) in
    // single precision.
    const float releaseDefault = (10.0f - 1.0f) / (250.0f - 1.0f);
    // Spelled out so that a change of order, spacing, quoting or default value is noticed. Only
    // gateRel goes through valueText, because 9 / 249 has no short decimal form.
    const std::string expectedText = "<QuillanthorpeSettings bypassed=\"0\" hq=\"1\" trimInput=\"0.5\" gateThr=\"0.5\""
                                     " gateRel=\""
        + valueText (releaseDefault)
        + "\""
          " mixPops=\"1\" mixGhosts=\"1\" trimOut=\"0\" clipOutput=\"1\"/>";
    EXPECT_EQ (textOf (chunk), expectedText);

    ASSERT_GE (chunk.getSize(), 9u);
    const auto* bytes = static_cast<const unsigned char*> (chunk.getData());
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // Put together byte by byte, so the check holds on a machine of either byte order. The 9 taken
    // off below is four bytes of magic, four of length and the closing zero.
    const auto lengthField = (std::uint32_t) bytes[4] | ((std::uint32_t) bytes[5] << 8)
        | ((std::uint32_t) bytes[6] << 16) | ((std::uint32_t) bytes[7] << 24);
    EXPECT_EQ (lengthField, chunk.getSize() - 9);
    EXPECT_EQ (bytes[chunk.getSize() - 1], 0);

    EXPECT_EQ (chunk, frame (expectedText));
}

TEST (StateChunk, SavingReplacesTheDestinationsContent)
{
    QuillanthorpeAudioProcessor processor;
    juce::MemoryBlock expected;
    processor.getStateInformation (expected);

    // Far longer than a chunk and filled with x, so a save that appended to the block or overwrote
    // just its beginning would leave a difference behind.
    juce::MemoryBlock chunk (std::string (5000, 'x').data(), 5000);
    processor.getStateInformation (chunk);
    EXPECT_EQ (chunk, expected);
}

TEST (StateChunk, ProgramChunkIsTheSameChunk)
{
    QuillanthorpeAudioProcessor processor;
    // Moves one parameter off its default, so that two chunks which merely both held the defaults
    // could not pass.
    processor.getParameters().getUnchecked (3)->setValue (0.25f);

    juce::MemoryBlock state, programState;
    processor.getStateInformation (state);
    processor.getCurrentProgramStateInformation (programState);
    EXPECT_EQ (programState, state);
}

TEST (StateChunk, TagFollowsTheStrippedName)
{
    RenamedProcessor processor;
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with the tag.
    EXPECT_EQ (textOf (chunk).rfind ("<MyPluginv20Settings bypassed=", 0), 0u) << textOf (chunk);

    // The plug-in's usual tag is foreign to the renamed processor, so gateThr stays at its default
    // of 0.5. The lower-case form of the new tag is accepted just below.
    restore (processor, frame ("<QuillanthorpeSettings gateThr=\"0.25\"/>"));
    EXPECT_EQ (processor.getParameters().getUnchecked (3)->getValue(), 0.5f);

    restore (processor, frame ("<mypluginv20settings gateThr=\"0.25\"/>"));
    EXPECT_EQ (processor.getParameters().getUnchecked (3)->getValue(), 0.25f);
}

//==============================================================================
// The value text against an independent formatter, over floats of every
// magnitude, and read back through JUCE's parser (which the restore uses).
TEST (StateChunk, ValueTextIsShortestGeneralFormUpTo20Digits)
{
    for (const auto& [value, text] : { std::pair { 0.0f, "0" }, { 1.0f, "1" }, { 0.5f, "0.5" }, { 0.25f, "0.25" } })
        EXPECT_EQ (StateChunk::formatValue (value), text);

    std::mt19937 random (1234);
    std::uniform_int_distribution<std::uint32_t> anyBits;
    // The form changes at 1e-4, and the float nearest to that lies just under it: 1.0e-4f prints
    // as 9.9999997473787516356e-05, while its upper neighbour prints as 0.0001 followed by further
    // digits. The rest are the extremes of the float range and a negative value.
    std::vector<float> values { 1.0e-4f,
                                std::nextafter (1.0e-4f, 0.0f),
                                std::nextafter (1.0e-4f, 1.0f),
                                1.0e-5f,
                                FLT_MIN,
                                std::nextafter (FLT_MIN, 0.0f),
                                std::numeric_limits<float>::denorm_min(),
                                FLT_MAX,
                                std::nextafter (1.0f, 0.0f),
                                0.1f,
                                -0.75f };

    while (values.size() < 20000)
    {
        // Random bit patterns spread over all exponents, where a uniform range of values would
        // hardly give any tiny ones. NaNs and infinities are thrown away and drawn again.
        const auto value = floatFromBits (anyBits (random));
        if (std::isfinite (value))
            values.push_back (value);
    }

    for (const auto value : values)
    {
        const auto text = StateChunk::formatValue (value);
        // The text has to match the C library's digit for digit, and the next check has to get the
        // same float back from it. Twenty digits are more than the nine a float needs to survive
        // the trip.
        ASSERT_EQ (text.toStdString(), valueText (value)) << "bits " << bitsOf (value);
        ASSERT_EQ (bitsOf ((float) text.getDoubleValue()), bitsOf (value)) << text;
    }
}

// Saving writes every value exactly and restoring into another processor sets
// each parameter as if the host had set that same float.
TEST (StateChunk, EveryValueSurvivesSaveAndRestore)
{
    // These lie within 0 to 1 and so suit all nine parameters. The second list has values outside
    // that range and denormals, which go to the switches alone while the other parameters stay at
    // 0.3.
    const std::vector<float> forAll { 0.0f, 1.0f, 1.0e-5f, 1.0e-4f, std::nextafter (1.0f, 0.0f), 0.5f };
    const std::vector<float> forSwitches {
        FLT_MIN, std::nextafter (FLT_MIN, 0.0f), std::numeric_limits<float>::denorm_min(), 0.7f, -0.25f, 2.0f,
        1.0e30f, std::nextafter (0.5f, 0.0f)
    };

    std::vector<std::array<float, numParameters>> cases;

    for (const auto v : forAll)
    {
        cases.emplace_back();
        cases.back().fill (v);
    }

    for (const auto v : forSwitches)
    {
        cases.emplace_back();
        cases.back().fill (0.3f);
        cases.back()[0] = cases.back()[1] = cases.back()[8] = v;
    }

    std::mt19937 random (99);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (int n = 0; n < 500; ++n)
    {
        cases.emplace_back();
        for (auto& v : cases.back())
            v = unit (random);
    }

    // The three are reused for all cases. That carries nothing over, since each case sets all nine
    // parameters again in the source and the reference, and the chunk names all nine for the
    // restored one.
    QuillanthorpeAudioProcessor source, restored, reference;

    for (const auto& settings : cases)
    {
        std::array<float, numParameters> written {};

        for (int i = 0; i < numParameters; ++i)
        {
            source.getParameters().getUnchecked (i)->setValue (settings[(size_t) i]);
            // What the parameter reports after being set is what a save should write, and that may
            // differ from the setting once it has gone through a range.
            written[(size_t) i] = source.getParameters().getUnchecked (i)->getValue();
        }

        juce::MemoryBlock chunk;
        source.getStateInformation (chunk);
        const auto attributes = attributesOf (chunk);
        // Has to stop the test here, because the loop below indexes the attributes by parameter
        // number.
        ASSERT_EQ (attributes.size(), (size_t) numParameters) << textOf (chunk);

        restore (restored, chunk);

        for (int i = 0; i < numParameters; ++i)
        {
            const auto& [name, text] = attributes[(size_t) i];
            const auto value = written[(size_t) i];
            ASSERT_EQ (name, parameterIds[i]);
            ASSERT_EQ (text, valueText (value)) << name;
            ASSERT_EQ (bitsOf (parseValue (text)), bitsOf (value)) << name << "=" << text;

            // Setting a value read from a parameter may shift it again by rounding in the range,
            // so the restored parameter is compared with one set directly to the same float, not
            // with the float itself.
            reference.getParameters().getUnchecked (i)->setValue (value);
            ASSERT_EQ (bitsOf (restored.getParameters().getUnchecked (i)->getValue()),
                       bitsOf (reference.getParameters().getUnchecked (i)->getValue()))
                << name << "=" << text;

            if (isSwitch (i))
            {
                ASSERT_EQ (bitsOf (restored.getParameters().getUnchecked (i)->getValue()), bitsOf (value)) << name;
            }
        }
    }
}

// A host may run with a comma as decimal point; the chunk must not change.
TEST (StateChunk, TextDoesNotDependOnTheNumericLocale)
{
    QuillanthorpeAudioProcessor processor;
    processor.getParameters().getUnchecked (0)->setValue (0.7f);
    processor.getParameters().getUnchecked (3)->setValue (0.123456f);
    processor.getParameters().getUnchecked (5)->setValue (1.0e-5f);

    juce::MemoryBlock expected;
    processor.getStateInformation (expected);
    const auto expectedText = textOf (expected);
    // Makes sure the reference text has a point and a full-length fraction in it: 0.7f is really
    // 0.699999988079071044921875, cut here to 20 digits. A text of whole numbers would look alike
    // in any locale.
    ASSERT_NE (expectedText.find ("bypassed=\"0.69999998807907104492\""), std::string::npos) << expectedText;

    // Optional so that a candidate can be undone at once, while the one that fits stays in force
    // to the end of the test and is put back even when an assertion returns early.
    std::optional<ScopedNumericLocale> locale;

    for (const auto* name : { "de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                              "ru_RU.UTF-8", "it_IT.UTF-8", "es_ES.UTF-8" })
    {
        locale.emplace (name);

        // A locale may be installed under one spelling and not another, and an accepted name is no
        // proof of a comma, so both are checked before the search stops.
        if (locale->active && std::strcmp (std::localeconv()->decimal_point, ",") == 0)
            break;

        locale.reset();
    }

    if (! locale.has_value())
        GTEST_SKIP() << "no locale with a comma as decimal point is installed on this machine";

    char probe[16];
    // Shows that the C library itself now writes a comma, so the comparison below really tests
    // independence from the locale.
    std::snprintf (probe, sizeof (probe), "%.1f", 0.5);
    ASSERT_STREQ (probe, "0,5");

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    EXPECT_EQ (textOf (chunk), expectedText);

    QuillanthorpeAudioProcessor restored;
    // The comma locale is still in force here, so this covers reading the numbers as well as
    // writing them.
    restore (restored, chunk);
    EXPECT_EQ (valuesOf (restored), valuesOf (processor));
}

//==============================================================================
TEST_F (RestoreTest, ChunkWithOnlyThresholdChangesItAndReSendsAllNine)
{
    restore (processor, frame ("<QuillanthorpeSettings gateThr=\"0.25\"/>"));

    EXPECT_EQ (processor.getParameters().getUnchecked (3)->getValue(), 0.25f);
    // The same setting in the parameter's own unit: a normalised 0.25 has to arrive as -60, so the
    // range conversion is checked along with the stored value.
    EXPECT_EQ (floatParameter (processor, 3).get(), -60.0f);
    expectUnchangedExcept (3);
    expectAllNotifiedOnce();

    for (int i = 0; i < numParameters; ++i)
    {
        // Parameters missing from the chunk are re-sent with the value they already have, not with
        // their default.
        const auto expected = i == 3 ? 0.25f : before[(size_t) i];
        EXPECT_EQ (bitsOf (counter.lastValues[(size_t) i]), bitsOf (expected)) << parameterIds[i];
    }
}

TEST_F (RestoreTest, TagIsMatchedWithoutRegardToCase)
{
    for (const auto* tag : { "quillanthorpesettings", "QUILLANTHORPESETTINGS", "QuillanthorpeSETTINGS" })
    {
        SCOPED_TRACE (tag);
        resetToBefore();

        restore (processor, frame ("<" + std::string (tag) + " gateThr=\"0.25\"/>"));
        EXPECT_EQ (processor.getParameters().getUnchecked (3)->getValue(), 0.25f);
        expectUnchangedExcept (3);
        expectAllNotifiedOnce();
    }
}

TEST_F (RestoreTest, AttributeNamesAreCaseSensitive)
{
    // All four values differ from those set up (gateThr holds 0.75, for example), so a name
    // matched regardless of case would show as a change. The element itself is good, hence the
    // nine notifications.
    restore (processor, frame ("<QuillanthorpeSettings HQ=\"0\" GateThr=\"0.25\" BYPASSED=\"1\" ClipOutput=\"0\"/>"));
    expectUnchangedExcept (-1);
    expectAllNotifiedOnce();
}

TEST_F (RestoreTest, ExtraAttributesChildrenAndTextAreIgnored)
{
    // The decoys sit where a loose reader would find them: a longer name starting with hq, a child
    // element called hq, and real attribute names on a child. Their values differ from the ones
    // set up.
    restore (processor,
             frame ("<QuillanthorpeSettings version=\"2\" gateThr=\"0.25\" hqx=\"0\" sampleRate=\"48000\">"
                    "text<hq>0</hq><child bypassed=\"1\" trimOut=\"1\"/>more text"
                    "</QuillanthorpeSettings>"));
    EXPECT_EQ (processor.getParameters().getUnchecked (3)->getValue(), 0.25f);
    expectUnchangedExcept (3);
    expectAllNotifiedOnce();
}

// The framework's own copyXmlToBinary puts an XML declaration in front; such a
// chunk, or one with a line break and spaces, still restores. An element cut
// off after its last attribute (a missing "/>") restores what it holds, as it
// always has.
TEST_F (RestoreTest, ChunksWrittenOtherwiseAreRestored)
{
    juce::MemoryBlock withDeclaration;
    juce::XmlElement xml ("QuillanthorpeSettings");
    xml.setAttribute ("gateThr", "0.25");
    juce::AudioProcessor::copyXmlToBinary (xml, withDeclaration);
    // Guards the first case below: without the declaration it would be just another plain element.
    ASSERT_NE (textOf (withDeclaration).find ("<?xml"), std::string::npos);

    const juce::MemoryBlock chunks[] = {
        withDeclaration,
        frame ("\n  <QuillanthorpeSettings\n   gateThr = \"0.25\" />\r\n"),
        frame ("<QuillanthorpeSettings gateThr=\"0.25\""),
    };

    for (const auto& chunk : chunks)
    {
        resetToBefore();

        restore (processor, chunk);
        EXPECT_EQ (processor.getParameters().getUnchecked (3)->getValue(), 0.25f) << textOf (chunk);
        expectUnchangedExcept (3);
        expectAllNotifiedOnce();
    }
}

// Only the bytes present are read when the length field claims more; only the
// bytes the length field names are read when it claims less.
TEST_F (RestoreTest, LengthFieldAgainstTheBytesPresent)
{
    const std::string element = "<QuillanthorpeSettings gateThr=\"0.25\"/>";

    struct Case
    {
        const char* label;
        juce::MemoryBlock chunk;
        // Kept apart from the block's own size so that a case can leave out the closing zero byte.
        int sizeInBytes;
    };

    const auto longer = frame (element, (std::uint32_t) element.size() + 100);
    // The largest positive int, so that adding even the eight header bytes to it as an int would
    // overflow.
    const auto maximal = frame (element, 0x7fffffffu);
    // The field names the element alone, so the garbage and the zero byte lie beyond what it
    // covers.
    const auto shorter = frame (element + "<<<trailing garbage", (std::uint32_t) element.size());

    const Case cases[] = {
        { "length field 100 too large", longer, (int) longer.getSize() },
        { "length field 0x7fffffff", maximal, (int) maximal.getSize() },
        { "length field too large, no zero byte", longer, (int) longer.getSize() - 1 },
        { "length field ends before trailing garbage", shorter, (int) shorter.getSize() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        resetToBefore();

        processor.setStateInformation (c.chunk.getData(), c.sizeInBytes);
        EXPECT_EQ (processor.getParameters().getUnchecked (3)->getValue(), 0.25f);
        expectUnchangedExcept (3);
        expectAllNotifiedOnce();
    }
}

TEST_F (RestoreTest, UnusableChunksChangeNothingAndNotifyNothing)
{
    // Each of the three values differs from the one set up, so a chunk applied in part before
    // being refused would be noticed.
    const std::string good = "<QuillanthorpeSettings bypassed=\"1\" gateThr=\"0.25\" clipOutput=\"0\"/>";
    const auto valid = frame (good);

    struct Case
    {
        const char* label;
        juce::MemoryBlock chunk;
        // The marker cannot be -1, because that is one of the sizes under test.
        int sizeInBytes; // -2: the whole chunk
    };

    // Two cuts fall inside the 21-letter tag name. A length field of 20 leaves the opening bracket
    // and 19 letters, ending in Settin; a size of 25 leaves 17 characters after the header, ending
    // in Set.
    const Case cases[] = {
        { "null pointer, 0 bytes", {}, 0 },
        { "valid chunk, 0 bytes", valid, 0 },
        { "valid chunk cut to 8 bytes", valid, 8 },
        { "negative size", valid, -1 },
        { "magic off by one", frame (good, {}, 0x21324357u), -2 },
        { "magic byte-swapped", frame (good, {}, 0x56433221u), -2 },
        { "length field 0", frame (good, 0u), -2 },
        { "length field -1", frame (good, 0xffffffffu), -2 },
        { "length field INT_MIN", frame (good, 0x80000000u), -2 },
        { "length field cuts the tag name", frame (good, 20u), -2 },
        { "size cuts the tag name", valid, 25 },
        { "children never closed", frame ("<QuillanthorpeSettings gateThr=\"0.25\"><child>"), -2 },
        { "attribute without '='", frame ("<QuillanthorpeSettings gateThr \"0.25\"/>"), -2 },
        { "illegal character", frame ("<QuillanthorpeSettings gateThr=\"0.25\" %/>"), -2 },
        { "tag name missing", frame ("< gateThr=\"0.25\"/>"), -2 },
        { "unfinished declaration", frame ("<?xml version=\"1.0\" <QuillanthorpeSettings gateThr=\"0.25\"/>"), -2 },
        { "not XML", frame ("gateThr=0.25"), -2 },
        { "empty text", frame (" "), -2 },
        { "another plug-in's tag", frame ("<OtherPluginSettings gateThr=\"0.25\"/>"), -2 },
        { "tag missing a letter", frame ("<QuillanthorpeSetting gateThr=\"0.25\"/>"), -2 },
        { "tag with a suffix", frame ("<QuillanthorpeSettingsX gateThr=\"0.25\"/>"), -2 },
        { "plug-in name only", frame ("<Quillanthorpe gateThr=\"0.25\"/>"), -2 },
        { "element nested in another", frame ("<State><QuillanthorpeSettings gateThr=\"0.25\"/></State>"), -2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        resetToBefore();
        const auto size = c.sizeInBytes == -2 ? (int) c.chunk.getSize() : c.sizeInBytes;
        // The block of the first case is empty, and a null pointer is passed for it explicitly so
        // that the case does not depend on what an empty block returns.
        processor.setStateInformation (c.chunk.getSize() > 0 ? c.chunk.getData() : nullptr, size);
        expectUnchangedExcept (-1);
        EXPECT_EQ (counter.total(), 0);
    }
}

TEST_F (RestoreTest, TextThatIsNotANumberGivesZero)
{
    restore (processor,
             frame ("<QuillanthorpeSettings bypassed=\"yes\" hq=\"\" trimInput=\".\" gateRel=\"abc\""
                    " clipOutput=\"on\"/>"));

    // Compared as bits, so a -0 would fail. For the two with a range, zero means its lower end,
    // which the checks below give as 1 for gateRel and -12 for trimInput.
    for (const int i : { 0, 1, 2, 4, 8 })
        EXPECT_EQ (bitsOf (processor.getParameters().getUnchecked (i)->getValue()), bitsOf (0.0f)) << parameterIds[i];

    EXPECT_EQ (floatParameter (processor, 4).get(), 1.0f);
    EXPECT_EQ (floatParameter (processor, 2).get(), -12.0f);

    // Attributes that are absent keep their value; being absent is not the same as being present
    // with unreadable text.
    for (const int i : { 3, 5, 6, 7 })
        EXPECT_EQ (bitsOf (processor.getParameters().getUnchecked (i)->getValue()), bitsOf (before[(size_t) i]))
            << parameterIds[i];

    expectAllNotifiedOnce();
}

// NaN and infinity (also a finite double beyond the float range) never reach a
// parameter: it keeps its value, which is re-sent to the host.
TEST_F (RestoreTest, NonFiniteValuesKeepTheCurrentValue)
{
    // 1e999 is beyond even a double, while 1e39 and -3.5e38 are finite doubles past the largest
    // float, about 3.4e38, and turn infinite only when narrowed.
    for (const auto* text : { "nan", "NaN", "-nan", "inf", "-inf", "INF", "1e999", "-1e999", "1e39", "-3.5e38" })
    {
        SCOPED_TRACE (text);
        resetToBefore();

        std::string element = "<QuillanthorpeSettings";
        for (const auto* id : parameterIds)
            element += std::string (" ") + id + "=\"" + text + "\"";
        element += "/>";

        restore (processor, frame (element));
        expectUnchangedExcept (-1);
        expectAllNotifiedOnce();

        for (int i = 0; i < numParameters; ++i)
            EXPECT_EQ (bitsOf (counter.lastValues[(size_t) i]), bitsOf (before[(size_t) i])) << parameterIds[i];
    }
}

// Switches store whatever float arrives, outside 0 to 1 too; the restore does
// not clamp.
TEST_F (RestoreTest, SwitchValuesAreNotClamped)
{
    // 1e-45 rounds to the smallest denormal, 0.49999997 lies just under one half and 3e38 still
    // fits a float. Each text gives a new value, so the values need no reset between rounds.
    for (const auto* text : { "0.7", "-0.25", "2", "1e-45", "0.49999997", "3e38" })
    {
        SCOPED_TRACE (text);
        restore (processor,
                 frame (std::string ("<QuillanthorpeSettings bypassed=\"") + text + "\" hq=\"" + text
                        + "\" clipOutput=\"" + text + "\"/>"));

        for (const int i : { 0, 1, 8 })
            EXPECT_EQ (bitsOf (processor.getParameters().getUnchecked (i)->getValue()), bitsOf (parseValue (text)))
                << parameterIds[i];
    }
}

// A restored state settles at its first save: restoring that chunk and saving
// again, on the same processor or a new one, gives the same bytes, so a host
// that compares chunks sees no change that is not there. The first chunk is
// one a fuzzer found (repeated attributes, values beyond the float range and
// words that are no number); the switch then held -0, saved as "-0", which
// reads back as +0.
TEST (StateChunk, RestoredStateSettlesAtItsFirstSave)
{
    const std::string found =
        R"(<QuillanthorpeSettIngs gateThr="/.333#0000000000000teThrNay" tr2mOut="1e-999" )"
        R"(clipOutput="-0000000001826753833853711e-999" clipOutput="-00000000018267538330060000000000nan" )"
        R"(hq="nif" trimInput="-in2" gateThr="1e999" gateRel="-1e<a><999" mixPops="gcteThrNay" )"
        R"(tr2mOut="1e-99912"/>)";
    // The first length field claims more bytes than the text has. The other chunks aim at
    // rounding: 1e-46 becomes zero, -1e-45 the smallest negative denormal, and 0.99999999999
    // becomes exactly 1.
    const juce::MemoryBlock chunks[] = {
        frame (found, 0x0bddu),
        frame (R"(<QuillanthorpeSettings bypassed="-1e-999" hq="-0.0" clipOutput="-0"/>)"),
        frame (R"(<QuillanthorpeSettings bypassed="1e-46" hq="-1e-45" gateThr="1e-46" mixPops="-1e-40"/>)"),
        frame (R"(<QuillanthorpeSettings gateRel="0.99999999999" trimInput="0.30000001192092896" mixGhosts="2e-8"/>)"),
    };

    for (const auto& chunk : chunks)
    {
        SCOPED_TRACE (textOf (chunk));
        QuillanthorpeAudioProcessor processor;
        restore (processor, chunk);
        juce::MemoryBlock first;
        processor.getStateInformation (first);

        // Goes back into the processor that wrote it, so a value that shifts a little with each
        // save and restore would make the second text differ.
        restore (processor, first);
        juce::MemoryBlock second;
        processor.getStateInformation (second);
        EXPECT_EQ (textOf (second), textOf (first));

        // Starts from the defaults, so equal text also shows that the first save holds the whole
        // state and leans on nothing left in the old processor.
        QuillanthorpeAudioProcessor fresh;
        restore (fresh, first);
        juce::MemoryBlock fromFresh;
        fresh.getStateInformation (fromFresh);
        EXPECT_EQ (textOf (fromFresh), textOf (first));
    }
}
