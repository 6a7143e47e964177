// The LV2 bundle hosted by JUCE's own LV2 host (juce::LV2PluginFormat), as
// JUCE-based hosts load it: it finds the plug-in, sees its nine parameters,
// keeps and restores its state, and ignores bad state.
//
// This program builds JUCE's modules with LV2 hosting and so cannot link the
// plug-in's shared code; what it expects is written out here.

#include <juce_audio_processors/juce_audio_processors.h>

#include "HostParameterOrder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
constexpr const char* pluginUri = "urn:orrin-tallowe:quillanthorpe";
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

using namespace HostParameterOrder;

struct ExpectedParameter
{
    const char* symbol;
    const char* name;
    float defaultNormalised;
    bool isSwitch;
};

const ExpectedParameter expectedParameters[] {
    { "bypassed", "Bypass", 0.0f, true },           { "hq", "HQ", 1.0f, true },
    { "trimInput", "Trim", 0.5f, false },           { "gateThr", "Threshold", 0.5f, false },
    { "gateRel", "Release", 9.0f / 249.0f, false }, { "mixPops", "Pops", 1.0f, false },
    { "mixGhosts", "Ghosts", 1.0f, false },         { "trimOut", "Boost", 0.0f, false },
    { "clipOutput", "Clip", 1.0f, true },
};

// The format, with only the build's bundle and nothing the user installed:
// JUCE's LV2 host always searches ~/.lv2, so HOME points at an empty folder.
juce::LV2PluginFormat& format()
{
    static const juce::TemporaryFile home;
    static const bool homeSet = []
    {
        home.getFile().createDirectory();
        return ::setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1) == 0;
    }();
    static juce::LV2PluginFormat lv2;
    static const bool searched = []
    {
        lv2.searchPathsForPlugins (
            juce::FileSearchPath (juce::File (QUILLANTHORPE_LV2_BUNDLE).getParentDirectory().getFullPathName()), false,
            false);
        return true;
    }();
    juce::ignoreUnused (homeSet, searched);
    return lv2;
}

juce::PluginDescription description()
{
    juce::OwnedArray<juce::PluginDescription> found;
    format().findAllTypesForFile (found, pluginUri);
    return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
}

std::unique_ptr<juce::AudioPluginInstance> createInstance()
{
    juce::String error;
    auto instance = format().createInstanceFromDescription (description(), sampleRate, blockSize, error);

    if (instance != nullptr)
    {
        instance->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
    }

    return instance;
}

// Noise bursts, loud and quiet, with silence between them.
juce::AudioBuffer<float> testSignal (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    juce::Random random (17);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto phase = i % 1200;

        if (phase < 800)
        {
            const auto level = (i / 1200) % 2 == 0 ? 0.7f : 0.02f;
            const auto decay = (float) std::exp (-phase / 150.0);
            buffer.setSample (0, i, level * decay * (random.nextFloat() * 2.0f - 1.0f));
            buffer.setSample (1, i, level * decay * (random.nextFloat() * 2.0f - 1.0f));
        }
    }

    return buffer;
}

juce::AudioBuffer<float> process (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input)
{
    auto output = input;
    juce::MidiBuffer midi;

    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start,
                                        juce::jmin (blockSize, output.getNumSamples() - start));
        instance.processBlock (block, midi);
    }

    return output;
}

bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples() || a.getNumChannels() != b.getNumChannels())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

std::vector<float> parameterValues (juce::AudioPluginInstance& instance)
{
    std::vector<float> values;

    for (auto* p : instance.getParameters())
        values.push_back (p->getValue());

    return values;
}

// The plug-in's chunk inside the state JUCE's host keeps (lilv's Turtle text,
// the chunk as base64); empty if it is not there.
juce::MemoryBlock chunkInState (const juce::MemoryBlock& state)
{
    const auto text = state.toString();
    const auto key = text.indexOf ("urn:orrin-tallowe:quillanthorpe:chunk");
    const auto start = text.indexOf (key, "\"\"\"");
    const auto end = text.indexOf (start + 3, "\"\"\"");

    juce::MemoryOutputStream decoded;

    if (key < 0 || start < 0 || end < 0
        || ! juce::Base64::convertFromBase64 (decoded, text.substring (start + 3, end).removeCharacters (" \t\r\n")))
        return {};

    return decoded.getMemoryBlock();
}

juce::String chunkXml (const juce::MemoryBlock& chunk)
{
    // JUCE's binary framing: "VC2!", a little-endian length, the XML text.
    if (chunk.getSize() < 8 || std::memcmp (chunk.getData(), "VC2!", 4) != 0)
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8, (int) chunk.getSize() - 8);
}

void setParameter (juce::AudioPluginInstance& instance, int index, float normalised)
{
    instance.getParameters()[index]->setValueNotifyingHost (normalised);
}
} // namespace

TEST (JuceLv2Host, FindsThePluginWithItsIdentity)
{
    const auto d = description();
    EXPECT_EQ (d.fileOrIdentifier, pluginUri);
    EXPECT_EQ (d.pluginFormatName, "LV2");
    EXPECT_EQ (d.name, "Quillanthorpe");
    EXPECT_EQ (d.manufacturerName, "Orrin Tallowe");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST (JuceLv2Host, SeesTheNineParametersWithTheirDefaultsAndSwitchTexts)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), "Quillanthorpe");
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);

    const auto& parameters = instance->getParameters();
    ASSERT_EQ (parameters.size(), 9);

    for (int i = 0; i < 9; ++i)
    {
        const auto& expected = expectedParameters[i];
        auto* p = parameters[i];
        SCOPED_TRACE (expected.symbol);

        EXPECT_EQ (p->getName (1024), expected.name);
        EXPECT_EQ (p->getLabel(), "");
        EXPECT_FLOAT_EQ (p->getDefaultValue(), expected.defaultNormalised);
        EXPECT_FLOAT_EQ (p->getValue(), expected.defaultNormalised);
        EXPECT_EQ (p->isBoolean(), expected.isSwitch);

        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            EXPECT_EQ (withId->getParameterID(), juce::String ("sym:") + expected.symbol);
        else
            ADD_FAILURE() << "hosted parameters carry the port symbol in their ID";

        if (expected.isSwitch)
        {
            EXPECT_EQ (p->getText (0.0f, 1024), "Off");
            EXPECT_EQ (p->getText (1.0f, 1024), "On");
        }
    }

    // The ranges reach the host: "Threshold" at 0.75 is -20 dB, "Release" at 1 is 250 ms.
    EXPECT_EQ (parameters[gateThr]->getText (0.75f, 1024).getFloatValue(), -20.0f);
    EXPECT_EQ (parameters[gateRel]->getText (1.0f, 1024).getFloatValue(), 250.0f);
}

// Settings made through the host reach the plug-in, its state carries them in
// the processor's chunk, and a new instance restored from that state has the
// same settings and sounds the same.
TEST (JuceLv2Host, SavesAndRestoresState)
{
    const auto input = testSignal (6000);

    auto source = createInstance();
    ASSERT_NE (source, nullptr);
    const auto atDefaults = process (*source, input);

    setParameter (*source, gateThr, 0.75f);
    setParameter (*source, hq, 0.0f);
    setParameter (*source, mixGhosts, 0.25f);
    process (*source, testSignal (blockSize)); // the plug-in takes port values when it runs

    juce::MemoryBlock state;
    source->getStateInformation (state);
    const auto xml = chunkXml (chunkInState (state));
    EXPECT_TRUE (xml.startsWith ("<QuillanthorpeSettings ")) << state.toString();
    EXPECT_TRUE (xml.contains (" gateThr=\"0.75\"")) << xml;
    EXPECT_TRUE (xml.contains (" hq=\"0\"")) << xml;
    EXPECT_TRUE (xml.contains (" mixGhosts=\"0.25\"")) << xml;

    auto restored = createInstance();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (parameterValues (*restored), parameterValues (*source));

    // Restored, it sounds exactly as an instance given the same settings
    // through its parameters (after JUCE's prepareToPlay, which remakes the
    // plug-in and restores its state); and the settings change the sound.
    auto reference = createInstance();
    ASSERT_NE (reference, nullptr);
    setParameter (*reference, gateThr, 0.75f);
    setParameter (*reference, hq, 0.0f);
    setParameter (*reference, mixGhosts, 0.25f);
    const auto expected = process (*reference, input);

    EXPECT_TRUE (sameBits (process (*restored, input), expected));
    EXPECT_FALSE (sameBits (expected, atDefaults));
}

TEST (JuceLv2Host, BadStateIsIgnored)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    setParameter (*instance, gateThr, 0.25f);
    setParameter (*instance, clipOutput, 0.0f);
    process (*instance, testSignal (blockSize));

    juce::MemoryBlock before;
    instance->getStateInformation (before);
    const auto chunkBefore = chunkInState (before);
    ASSERT_FALSE (chunkBefore.isEmpty());
    const auto valuesBefore = parameterValues (*instance);

    // The same state with the plug-in's chunk replaced by bytes that are not a
    // state, and text that is no state at all.
    auto text = before.toString();
    const auto start = text.indexOf (text.indexOf ("urn:orrin-tallowe:quillanthorpe:chunk"), "\"\"\"");
    const auto end = text.indexOf (start + 3, "\"\"\"");
    ASSERT_GT (end, start);
    const auto damaged = text.substring (0, start + 3) + "Z2FyYmFnZQ==" + text.substring (end);

    for (const auto& bad : { damaged, juce::String ("not a state at all"), juce::String() })
    {
        SCOPED_TRACE (bad.substring (0, 40));
        instance->setStateInformation (bad.toRawUTF8(), (int) bad.getNumBytesAsUTF8());
        process (*instance, testSignal (blockSize));

        juce::MemoryBlock after;
        instance->getStateInformation (after);
        EXPECT_EQ (chunkInState (after), chunkBefore);
        EXPECT_EQ (parameterValues (*instance), valuesBefore);
    }
}
