// The nine parameters as hosts see them: order, IDs, names, ranges, defaults,
// labels, the on/off threshold of the switches and the linear mapping of the
// continuous ones.
#include <PluginProcessor.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <TestHelpers.h>

namespace
{
using TestHelpers::bitsOf;

// One row of expected values, written out as literals rather than taken from Parameters::all, so a
// change to the plug-in's own table shows up here as a failure. For the switches only defaultValue
// is compared; their minimum and maximum merely fill the row.
struct ParameterInfo
{
    // Serves both as the position in getParameters() and as the value getParameterIndex() must
    // return.
    int index;
    const char* id;
    const char* name;
    bool isBool;
    float minimum, maximum, defaultValue;
};

// The tests look rows up by their index field, while the case lists further down use the same
// indices as bare numbers (3 for gateThr, 4 for gateRel). A reordered or inserted parameter has to
// be changed in both places.
constexpr ParameterInfo parameterTable[] = {
    { 0, "bypassed", "Bypass", true, 0.0f, 1.0f, 0.0f },     { 1, "hq", "HQ", true, 0.0f, 1.0f, 1.0f },
    { 2, "trimInput", "Trim", false, -12.0f, 12.0f, 0.0f },  { 3, "gateThr", "Threshold", false, -80.0f, 0.0f, -40.0f },
    { 4, "gateRel", "Release", false, 1.0f, 250.0f, 10.0f }, { 5, "mixPops", "Pops", false, 0.0f, 1.0f, 1.0f },
    { 6, "mixGhosts", "Ghosts", false, 0.0f, 1.0f, 1.0f },   { 7, "trimOut", "Boost", false, 0.0f, 24.0f, 0.0f },
    { 8, "clipOutput", "Clip", true, 0.0f, 1.0f, 1.0f },
};

class ParameterTest : public ::testing::Test
{
protected:
    // getUnchecked leaves the range to the caller, so an index must lie between 0 and 8.
    juce::AudioProcessorParameter* parameter (int index) { return processor.getParameters().getUnchecked (index); }

    // The cast gives null when the parameter is a switch, which is why callers assert on the
    // result before using it.
    juce::AudioParameterFloat* floatParameter (int index)
    {
        return dynamic_cast<juce::AudioParameterFloat*> (parameter (index));
    }

    juce::AudioParameterBool* boolParameter (int index)
    {
        return dynamic_cast<juce::AudioParameterBool*> (parameter (index));
    }

    // GoogleTest builds a new fixture for each TEST_F, so every test starts from the defaults.
    // Within one test, values that were set stay set from one case to the next.
    QuillanthorpeAudioProcessor processor;
};
} // namespace

TEST_F (ParameterTest, NineParametersInOrderWithIdsNamesRangesAndDefaults)
{
    // An ASSERT rather than an EXPECT, because the loop below indexes the list without a range
    // check.
    ASSERT_EQ (processor.getParameters().size(), 9);

    for (const auto& info : parameterTable)
    {
        SCOPED_TRACE (info.id);
        auto* p = parameter (info.index);
        EXPECT_EQ (p->getParameterIndex(), info.index);

        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, info.id);
        EXPECT_EQ (p->getName (1024), info.name);
        EXPECT_EQ (p->getLabel(), "");

        if (info.isBool)
        {
            auto* b = boolParameter (info.index);
            ASSERT_NE (b, nullptr);
            // A switch's default is stored as a float of 0 or 1, so the same number serves for the
            // on/off state and for the normalised value.
            const auto expected = info.defaultValue;
            EXPECT_EQ (b->get(), expected != 0.0f);
            EXPECT_EQ (bitsOf (p->getValue()), bitsOf (expected));
            EXPECT_EQ (bitsOf (p->getDefaultValue()), bitsOf (expected));
        }
        else
        {
            auto* f = floatParameter (info.index);
            ASSERT_NE (f, nullptr);
            const auto& range = f->getNormalisableRange();
            EXPECT_EQ (range.start, info.minimum);
            EXPECT_EQ (range.end, info.maximum);
            // An interval of 0 turns snapping off and a skew of 1 keeps the range linear; together
            // they are what the mapping tests below build on.
            EXPECT_EQ (range.interval, 0.0f);
            EXPECT_EQ (range.skew, 1.0f);
            EXPECT_FALSE (range.symmetricSkew);

            EXPECT_EQ (f->get(), info.defaultValue);

            // Normalised default: its position in the range, in single precision.
            const float expected = (info.defaultValue - info.minimum) / (info.maximum - info.minimum);
            // For gateThr this is (-40 + 80) / 80 = 0.5. For gateRel it is 9 / 249, about 0.036,
            // which no float holds exactly, so the quotient must be rounded in single precision to
            // match in every bit.
            EXPECT_EQ (bitsOf (p->getValue()), bitsOf (expected));
            EXPECT_EQ (bitsOf (p->getDefaultValue()), bitsOf (expected));
        }
    }
}

TEST_F (ParameterTest, ReleaseMapsLinearlyFromOneTo250Milliseconds)
{
    auto* release = floatParameter (4);
    ASSERT_NE (release, nullptr);

    // Halfway is 1 + 0.5 * 249 = 125.5, which a float holds exactly, so plain equality is enough
    // here.
    const struct
    {
        float normalised, milliseconds;
    } cases[] = { { 0.0f, 1.0f }, { 1.0f, 250.0f }, { 0.5f, 125.5f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.normalised);
        release->setValueNotifyingHost (c.normalised);
        EXPECT_EQ (release->get(), c.milliseconds);
    }
}

// Every continuous parameter maps v to minimum + v * (maximum - minimum), one
// rounding in single precision, with no skew and no snapping.
TEST_F (ParameterTest, ContinuousParametersMapLinearly)
{
    // The powers of two multiply without rounding; 0.1, 0.3, 0.999 and the like do not, so a
    // different order of operations would show in the last bit.
    const float positions[] = { 0.0f, 1.0f, 0.5f, 0.25f, 0.1f, 0.3f, 0.999f, 1.0e-5f, 0.123456789f };

    for (const auto& info : parameterTable)
    {
        if (info.isBool)
            continue;

        auto* f = floatParameter (info.index);
        ASSERT_NE (f, nullptr);

        for (const auto v : positions)
        {
            SCOPED_TRACE (std::string (info.id) + " at " + std::to_string (v));
            f->setValueNotifyingHost (v);
            // The product has a variable of its own because it is meant to be rounded before the
            // minimum is added. For gateThr at 0.25 that gives 80 * 0.25 = 20, then -80 + 20 =
            // -60.
            const float span = info.maximum - info.minimum;
            const float product = span * v;
            const float expected = info.minimum + product;
            EXPECT_EQ (bitsOf (f->get()), bitsOf (expected));
        }
    }
}

// A switch is on from a stored value of 0.5 upwards, and keeps whatever value
// the host set, unrounded.
TEST_F (ParameterTest, SwitchesAreOnFromHalfAndStoreTheValueAsGiven)
{
    // nextafter gives the largest float below 0.5, so the threshold is pinned down to a single
    // step.
    const struct
    {
        float value;
        bool on;
    } cases[] = {
        { 0.0f, false }, { 0.49f, false }, { std::nextafter (0.5f, 0.0f), false },
        { 0.5f, true },  { 0.7f, true },   { 1.0f, true },
    };

    for (const auto& info : parameterTable)
    {
        if (! info.isBool)
            continue;

        auto* b = boolParameter (info.index);
        ASSERT_NE (b, nullptr);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (info.id) + " at " + std::to_string (c.value));
            // get() compares the stored value with one half, while getValue() returns it raw: 0.7
            // must read as on and still come back as 0.7, not 1.
            b->setValueNotifyingHost (c.value);
            EXPECT_EQ (b->get(), c.on);
            EXPECT_EQ (bitsOf (parameter (info.index)->getValue()), bitsOf (c.value));
        }
    }
}

// What hosts show: two decimals for the continuous parameters, "On" and "Off"
// for the switches, at the edges, defaults and rounding points of each range.
TEST_F (ParameterTest, TextShowsTwoDecimalsAndOnOrOff)
{
    const struct
    {
        int index;
        float normalised;
        const char* text;
    } cases[] = {
        { 0, 0.0f, "Off" },    { 0, 1.0f, "On" },     { 1, 0.5f, "On" },
        { 1, 0.49f, "Off" },   { 8, 1.0f, "On" },     { 8, 0.0f, "Off" },
        { 2, 0.0f, "-12.00" }, { 2, 0.5f, "0.00" },   { 2, 1.0f, "12.00" },
        { 2, 0.75f, "6.00" },  { 3, 0.5f, "-40.00" }, { 3, 0.0f, "-80.00" },
        { 3, 1.0f, "0.00" },   { 3, 0.3f, "-56.00" }, { 4, 9.0f / 249.0f, "10.00" },
        { 4, 0.0f, "1.00" },   { 4, 1.0f, "250.00" }, { 4, 0.5f, "125.50" },
        { 5, 0.5f, "0.50" },   { 5, 1.0f, "1.00" },   { 5, 0.123456789f, "0.12" },
        { 5, 0.999f, "1.00" }, { 6, 0.0f, "0.00" },   { 6, 0.006f, "0.01" },
        { 6, 0.004f, "0.00" }, { 6, 0.994f, "0.99" }, { 7, 0.0f, "0.00" },
        { 7, 1.0f, "24.00" },  { 7, 0.5f, "12.00" },
    };

    // getText formats the number it is given and does not set the parameter, so the two checks
    // after the loop still see the defaults.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.index) + " at " + std::to_string (c.normalised));
        EXPECT_EQ (parameter (c.index)->getText (c.normalised, 1024).toStdString(), c.text);
        // A host may allow fewer characters than the text needs; the text is then cut off, not
        // rounded anew, so "-12.00" becomes "-12".
        EXPECT_EQ (parameter (c.index)->getText (c.normalised, 3).toStdString(), std::string (c.text).substr (0, 3));
    }

    // The current value's text, as VST 2 hosts ask for it, follows the value.
    EXPECT_EQ (parameter (3)->getCurrentValueAsText().toStdString(), "-40.00");
    EXPECT_EQ (parameter (4)->getCurrentValueAsText().toStdString(), "10.00");
}

// Text typed into a host's field reads back to the value it names, clamped to
// the range; the switches read "On", "Off" and numbers as JUCE reads them.
TEST_F (ParameterTest, TypedTextReadsBackToTheValue)
{
    // Out-of-range text lands on the nearest end: "-100" for gateThr gives 0 and "12" gives 1,
    // while "0" for gateRel lies below its minimum of 1 and gives 0.
    const struct
    {
        int index;
        const char* text;
        float normalised;
    } cases[] = {
        { 3, "-40.00", 0.5f }, { 3, "-40", 0.5f },    { 3, " -40.00 ", 0.5f },
        { 3, "-80.00", 0.0f }, { 3, "-100", 0.0f },   { 3, "12", 1.0f },
        { 2, "0.00", 0.5f },   { 2, "-12.00", 0.0f }, { 4, "10.00", 9.0f / 249.0f },
        { 4, "250.00", 1.0f }, { 4, "0", 0.0f },      { 4, "125.50", 0.5f },
        { 5, "0.50", 0.5f },   { 6, "0.25", 0.25f },  { 6, "2", 1.0f },
        { 7, "24.00", 1.0f },  { 7, "12.00", 0.5f },  { 7, "-3", 0.0f },
        { 0, "On", 1.0f },     { 0, "Off", 0.0f },    { 1, "On", 1.0f },
        { 8, "Off", 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.index) + " '" + c.text + "'");
        EXPECT_EQ (bitsOf (parameter (c.index)->getValueForText (c.text)), bitsOf (c.normalised));
    }

    // Every continuous value shown reads back to within the half-hundredth the
    // text rounds away.
    for (const auto& info : parameterTable)
    {
        if (info.isBool)
            continue;

        auto* f = floatParameter (info.index);
        ASSERT_NE (f, nullptr);

        for (const auto v : { 0.0f, 0.1f, 0.333f, 0.5f, 0.777f, 1.0f })
        {
            SCOPED_TRACE (std::string (info.id) + " at " + std::to_string (v));
            auto* p = parameter (info.index);
            const auto text = p->getText (v, 1024);
            const auto plain = f->convertFrom0to1 (v);
            const auto readBack = f->convertFrom0to1 (p->getValueForText (text));
            // gateRel at 0.333 is 83.917, is shown as 83.92 and reads back 0.003 away. The extra
            // 1e-5 leaves room for rounding in the conversions.
            EXPECT_LE (std::abs (readBack - plain), 0.005f + 1.0e-5f) << text;
        }
    }
}
