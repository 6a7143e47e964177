// What a freshly created processor reports about itself: name, programs, MIDI,
// tail, latency, buses, editor and the name used for the state tag.
#include <PluginEditor.h>
#include <PluginProcessor.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
std::vector<float> parameterValues (juce::AudioProcessor& processor)
{
    std::vector<float> values;

    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

/** The processor under another name, to exercise getStrippedName. */
class RenamedProcessor : public QuillanthorpeAudioProcessor
{
public:
    explicit RenamedProcessor (juce::String nameToUse) : name (std::move (nameToUse)) {}
    const juce::String getName() const override { return name; }

private:
    juce::String name;
};
} // namespace

TEST (ProcessorIdentity, NameAndPrograms)
{
    QuillanthorpeAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Quillanthorpe");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Quillanthorpe Init");
    EXPECT_EQ (processor.getProgramName (3), "Quillanthorpe Init");
}

TEST (ProcessorIdentity, ProgramCallsChangeNothing)
{
    QuillanthorpeAudioProcessor processor;

    // Move every parameter off its default so that a program change that reset
    // them would show.
    for (auto* parameter : processor.getParameters())
        parameter->setValue (0.25f);

    const auto before = parameterValues (processor);

    processor.setCurrentProgram (5);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (parameterValues (processor), before);

    processor.changeProgramName (0, "Something else");
    EXPECT_EQ (processor.getProgramName (0), "Quillanthorpe Init");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (parameterValues (processor), before);
}

TEST (ProcessorIdentity, HostVisibleProperties)
{
    QuillanthorpeAudioProcessor processor;
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_FALSE (processor.supportsMPE());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST (ProcessorIdentity, OneStereoInputAndOutputBus)
{
    QuillanthorpeAudioProcessor processor;

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);

    auto* input = processor.getBus (true, 0);
    auto* output = processor.getBus (false, 0);
    EXPECT_EQ (input->getName(), "Input");
    EXPECT_EQ (output->getName(), "Output");
    EXPECT_EQ (input->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (output->getDefaultLayout(), juce::AudioChannelSet::stereo());

    // JUCE's default buses start disabled until a wrapper applies the layout;
    // enabled, they are stereo in and stereo out.
    ASSERT_TRUE (processor.enableAllBuses());
    EXPECT_EQ (input->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (output->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

// Oversampling must not show up as latency: the processor never sets one, with
// HQ on or off, prepared or processing.
TEST (ProcessorIdentity, LatencyStaysZeroInBothOversamplingModes)
{
    QuillanthorpeAudioProcessor processor;
    ASSERT_TRUE (processor.enableAllBuses());
    auto* hq = processor.getParameters().getUnchecked (1);

    for (const auto hqValue : { 1.0f, 0.0f })
    {
        SCOPED_TRACE (hqValue);
        hq->setValue (hqValue);
        processor.prepareToPlay (44100.0, 64);
        EXPECT_EQ (processor.getLatencySamples(), 0);

        juce::AudioBuffer<float> buffer (2, 64);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 64; ++i)
                buffer.setSample (channel, i, 0.5f * std::sin (0.1f * (float) i));

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (processor.getLatencySamples(), 0);
        processor.releaseResources();
    }
}

TEST (ProcessorIdentity, CreateEditorReturnsTheEditorForThisProcessor)
{
    QuillanthorpeAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    ASSERT_NE (editor, nullptr);
    EXPECT_NE (dynamic_cast<QuillanthorpeAudioProcessorEditor*> (editor.get()), nullptr);
    EXPECT_EQ (editor->getAudioProcessor(), &processor);
    // hasEditor stays false even though an editor exists.
    EXPECT_FALSE (processor.hasEditor());
}

TEST (ProcessorIdentity, StrippedName)
{
    EXPECT_EQ (QuillanthorpeAudioProcessor().getStrippedName(), "Quillanthorpe");

    struct Case
    {
        const char* name;
        const char* stripped;
    };

    // Only space, hyphen-minus, underscore and full stop go; other punctuation,
    // tabs and other dashes stay.
    const Case cases[] = {
        { "Quill anthorpe", "Quillanthorpe" },
        { "My Plug-in_v1.0", "MyPluginv10" },
        { " -_. ", "" },
        { "", "" },
        { "a..b--c__d  e", "abcde" },
        { "Q!u+i,l(l)", "Q!u+i,l(l)" },
        { "a\tb", "a\tb" },
        { "a\xe2\x80\x93"
          "b",
          "a\xe2\x80\x93"
          "b" }, // en dash
    };

    for (const auto& c : cases)
    {
        const auto name = juce::String::fromUTF8 (c.name);
        SCOPED_TRACE (name);
        EXPECT_EQ (RenamedProcessor (name).getStrippedName(), juce::String::fromUTF8 (c.stripped));
    }
}
