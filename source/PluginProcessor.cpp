#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "StateChunk.h"
#include "dsp/Decibels.h"

namespace
{
// The gate's fixed settings: a 0.01 ms attack, and a floor low enough to be
// exact silence (anything at or below -100 dB converts to a gain of 0).
constexpr float gateAttackMs = 0.01f;
constexpr float gateFloorDb = -140.0f;

juce::AudioParameterFloat* floatParameter (const char* id, const char* name,
                                           float minimum, float maximum, float defaultValue)
{
    return new juce::AudioParameterFloat (juce::ParameterID { id },
                                          name,
                                          juce::NormalisableRange<float> (minimum, maximum, 0.0f, 1.0f),
                                          defaultValue);
}

juce::AudioParameterBool* boolParameter (const char* id, const char* name, bool defaultValue)
{
    return new juce::AudioParameterBool (juce::ParameterID { id }, name, defaultValue);
}

// Applies a gain given in dB to every sample, skipping the multiplication at
// exactly 0 dB.
void applyDecibels (juce::AudioBuffer<float>& buffer, float decibels)
{
    if (decibels != 0.0f)
        buffer.applyGain (DSP::Decibels::decibelsToGain (decibels));
}
} // namespace

QuillanthorpeAudioProcessor::QuillanthorpeAudioProcessor()
{
    // Each parameter is registered as it is created; the list owns them.
    addParameter (bypassed   = boolParameter  ("bypassed",   "Bypass",    false));
    addParameter (hq         = boolParameter  ("hq",         "HQ",        true));
    addParameter (trimInput  = floatParameter ("trimInput",  "Trim",      -12.0f, 12.0f, 0.0f));
    addParameter (gateThr    = floatParameter ("gateThr",    "Threshold", -80.0f, 0.0f, -40.0f));
    addParameter (gateRel    = floatParameter ("gateRel",    "Release",   1.0f, 250.0f, 10.0f));
    addParameter (mixPops    = floatParameter ("mixPops",    "Pops",      0.0f, 1.0f, 1.0f));
    addParameter (mixGhosts  = floatParameter ("mixGhosts",  "Ghosts",    0.0f, 1.0f, 1.0f));
    addParameter (trimOut    = floatParameter ("trimOut",    "Boost",     0.0f, 24.0f, 0.0f));
    addParameter (clipOutput = boolParameter  ("clipOutput", "Clip",      true));
}

QuillanthorpeAudioProcessor::~QuillanthorpeAudioProcessor() = default;

const juce::String QuillanthorpeAudioProcessor::getName() const
{
    return JucePlugin_Name;
}

//==============================================================================
void QuillanthorpeAudioProcessor::prepareToPlay (double sampleRate, int)
{
    hostSampleRate = sampleRate;
    oversampler.reset();
    updateOversampling();
}

void QuillanthorpeAudioProcessor::releaseResources() {}

void QuillanthorpeAudioProcessor::updateOversampling()
{
    oversampler.setup (hostSampleRate, hq->get() ? 4 : 1);

    if (oversampler.changed)
    {
        oversampler.changed = false;
        gateSampleRate = oversampler.oversampledRate;
    }
}

void QuillanthorpeAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();

    for (auto channel = getTotalNumInputChannels();
         channel < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++channel)
        buffer.clear (channel, 0, numSamples);

    if (bypassed->get())
        return;

    // A silent block costs one scan and advances no state.
    if (! (buffer.getMagnitude (0, numSamples) > 0.0f))
        return;

    updateOversampling();

    oversampler.hostBuffer = &buffer;
    oversampler.workBuffer = &workBuffer;
    oversampler.upsample();

    applyDecibels (workBuffer, trimInput->get());

    // The gate works on an inverted copy, keyed by itself: it then holds -G,
    // the negated gated signal.
    DSP::Buffers::copy (workBuffer, gateBuffer);
    DSP::Buffers::invert (gateBuffer);

    gateBank.setSampleRate ((float) gateSampleRate);
    gateBank.setAttack (gateAttackMs);
    gateBank.setRelease (gateRel->get());
    gateBank.setThreshold (gateThr->get());
    gateBank.setFloor (gateFloorDb);
    gateBank.setLinked (true);
    gateBank.process (gateBuffer, gateBuffer);

    // Ghosts = W + (-G): what the gate removed.
    DSP::Buffers::copy (workBuffer, ghostsBuffer);
    DSP::Buffers::mix (ghostsBuffer, gateBuffer, 1.0f, 1.0f, ghostsBuffer);

    // Pops = W + (-Ghosts): what it let through.
    DSP::Buffers::copy (workBuffer, popsBuffer);
    DSP::Buffers::copy (ghostsBuffer, scratchBuffer);
    DSP::Buffers::invert (scratchBuffer);
    DSP::Buffers::mix (popsBuffer, scratchBuffer, 1.0f, 1.0f, popsBuffer);

    DSP::Buffers::mix (popsBuffer, ghostsBuffer, mixPops->get(), mixGhosts->get(), workBuffer);

    applyDecibels (workBuffer, trimOut->get());

    if (clipOutput->get())
        DSP::Buffers::softClip (workBuffer);

    oversampler.downsample();
}

//==============================================================================
double QuillanthorpeAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool QuillanthorpeAudioProcessor::acceptsMidi() const            { return false; }
bool QuillanthorpeAudioProcessor::producesMidi() const           { return false; }

juce::AudioProcessorEditor* QuillanthorpeAudioProcessor::createEditor()
{
    return new QuillanthorpeAudioProcessorEditor (*this);
}

bool QuillanthorpeAudioProcessor::hasEditor() const { return false; }

int QuillanthorpeAudioProcessor::getNumPrograms()                          { return 1; }
int QuillanthorpeAudioProcessor::getCurrentProgram()                       { return 0; }
void QuillanthorpeAudioProcessor::setCurrentProgram (int)                  {}
void QuillanthorpeAudioProcessor::changeProgramName (int, const juce::String&) {}

const juce::String QuillanthorpeAudioProcessor::getProgramName (int)
{
    return getName() + " Init";
}

//==============================================================================
juce::String QuillanthorpeAudioProcessor::getStrippedName() const
{
    return getName().removeCharacters (" -_.");
}

void QuillanthorpeAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement xml (getStrippedName() + "Settings");

    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            xml.setAttribute (withId->paramID, StateChunk::formatValue (withId->getValue()));

    StateChunk::write (xml, destData);
}

void QuillanthorpeAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = StateChunk::read (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (getStrippedName() + "Settings"))
        return;

    for (auto* parameter : getParameters())
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
        {
            const auto current = withId->getValue();
            const auto value = (float) xml->getDoubleAttribute (withId->paramID, (double) current);

            // A damaged preset must never put NaN or infinity into a parameter
            // (and from there into the host's mix): such a value keeps the
            // current one, which is still re-sent to the host.
            withId->setValueNotifyingHost (std::isfinite (value) ? value : current);
        }
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuillanthorpeAudioProcessor();
}
