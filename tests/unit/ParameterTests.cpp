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

struct ParameterInfo
{
    int index;
    const char* id;
    const char* name;
    bool isBool;
    float minimum, maximum, defaultValue;
};

constexpr ParameterInfo parameterTable[] = {
    { 0, "bypassed", "Bypass", true, 0.0f, 1.0f, 0.0f },
    { 1, "hq", "HQ", true, 0.0f, 1.0f, 1.0f },
    { 2, "trimInput", "Trim", false, -12.0f, 12.0f, 0.0f },
    { 3, "gateThr", "Threshold", false, -80.0f, 0.0f, -40.0f },
    { 4, "gateRel", "Release", false, 1.0f, 250.0f, 10.0f },
    { 5, "mixPops", "Pops", false, 0.0f, 1.0f, 1.0f },
    { 6, "mixGhosts", "Ghosts", false, 0.0f, 1.0f, 1.0f },
    { 7, "trimOut", "Boost", false, 0.0f, 24.0f, 0.0f },
    { 8, "clipOutput", "Clip", true, 0.0f, 1.0f, 1.0f },
};

class ParameterTest : public ::testing::Test
{
protected:
    juce::AudioProcessorParameter* parameter (int index) { return processor.getParameters().getUnchecked (index); }

    juce::AudioParameterFloat* floatParameter (int index)
    {
        return dynamic_cast<juce::AudioParameterFloat*> (parameter (index));
    }

    juce::AudioParameterBool* boolParameter (int index)
    {
        return dynamic_cast<juce::AudioParameterBool*> (parameter (index));
    }

    QuillanthorpeAudioProcessor processor;
};
} // namespace

TEST_F (ParameterTest, NineParametersInOrderWithIdsNamesRangesAndDefaults)
{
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
            EXPECT_EQ (range.interval, 0.0f);
            EXPECT_EQ (range.skew, 1.0f);
            EXPECT_FALSE (range.symmetricSkew);

            EXPECT_EQ (f->get(), info.defaultValue);

            // Normalised default: its position in the range, in single precision.
            const float expected = (info.defaultValue - info.minimum) / (info.maximum - info.minimum);
            EXPECT_EQ (bitsOf (p->getValue()), bitsOf (expected));
            EXPECT_EQ (bitsOf (p->getDefaultValue()), bitsOf (expected));
        }
    }
}

TEST_F (ParameterTest, ReleaseMapsLinearlyFromOneTo250Milliseconds)
{
    auto* release = floatParameter (4);
    ASSERT_NE (release, nullptr);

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
    const struct
    {
        float value;
        bool on;
    } cases[] = {
        { 0.0f, false },
        { 0.49f, false },
        { std::nextafter (0.5f, 0.0f), false },
        { 0.5f, true },
        { 0.7f, true },
        { 1.0f, true },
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
            b->setValueNotifyingHost (c.value);
            EXPECT_EQ (b->get(), c.on);
            EXPECT_EQ (bitsOf (parameter (info.index)->getValue()), bitsOf (c.value));
        }
    }
}
