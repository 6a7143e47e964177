#include "PluginProcessor.h"

#include "Parameters.h"
#include "state/DecimalText.h"
#include "PluginEditor.h"
#include "state/StateChunk.h"
#include "dsp/Decibels.h"
#include "dsp/Exactness.h"

#include <cstdint>

namespace
{
// The gate's fixed settings: a 0.01 ms attack, and a floor low enough to be
// exact silence (anything at or below -100 dB converts to a gain of 0).
constexpr float gateAttackMs = 0.01f;
constexpr float gateFloorDb = -140.0f;

// Hosts show the continuous values with two decimals ("-40.00", "0.50"); JUCE's
// own text for a range without an interval has seven. Typed text is read as a
// number, as JUCE reads it, and the parameter clamps it to its range. Only the
// text changes: the parameter's value, and so the stored state, do not.
juce::String twoDecimalText (float value, int maximumLength)
{
    const juce::String text (value, 2);
    return maximumLength > 0 ? text.substring (0, maximumLength) : text;
}

float valueOfText (const juce::String& text)
{
    return (float) DecimalText::toDouble (text.trim());
}

juce::RangedAudioParameter* makeParameter (const Parameters::Spec& spec)
{
    if (spec.isSwitch)
        return new juce::AudioParameterBool (juce::ParameterID { spec.id }, spec.name, spec.defaultValue >= 0.5f);

    return new juce::AudioParameterFloat (juce::ParameterID { spec.id },
                                          spec.name,
                                          Parameters::rangeOf (spec),
                                          spec.defaultValue,
                                          juce::AudioParameterFloatAttributes()
                                              .withStringFromValueFunction (twoDecimalText)
                                              .withValueFromStringFunction (valueOfText));
}

// Creates and registers the parameter with this ID (the list owns it) and
// returns it as its own type.
template <typename Parameter>
Parameter* addParameterFromTable (juce::AudioProcessor& processor, const char* id)
{
    const auto index = Parameters::indexOf (id);
    jassert (index.has_value() && (size_t) processor.getParameters().size() == *index);
    auto* parameter = makeParameter (Parameters::all[*index]);
    processor.addParameter (parameter);
    return dynamic_cast<Parameter*> (parameter);
}

// The gain of a trim given in dB; at exactly 0 dB the trim is skipped, which
// is what a gain of 1 does.
float trimGain (float decibels)
{
    return decibels != 0.0f ? DSP::Decibels::decibelsToGain (decibels) : 1.0f;
}
} // namespace

QuillanthorpeAudioProcessor::QuillanthorpeAudioProcessor()
{
    // Each parameter is registered as it is created, in the table's order.
    bypassed   = addParameterFromTable<juce::AudioParameterBool>  (*this, "bypassed");
    hq         = addParameterFromTable<juce::AudioParameterBool>  (*this, "hq");
    trimInput  = addParameterFromTable<juce::AudioParameterFloat> (*this, "trimInput");
    gateThr    = addParameterFromTable<juce::AudioParameterFloat> (*this, "gateThr");
    gateRel    = addParameterFromTable<juce::AudioParameterFloat> (*this, "gateRel");
    mixPops    = addParameterFromTable<juce::AudioParameterFloat> (*this, "mixPops");
    mixGhosts  = addParameterFromTable<juce::AudioParameterFloat> (*this, "mixGhosts");
    trimOut    = addParameterFromTable<juce::AudioParameterFloat> (*this, "trimOut");
    clipOutput = addParameterFromTable<juce::AudioParameterBool>  (*this, "clipOutput");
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
    resetState();
    updateOversampling();
}

void QuillanthorpeAudioProcessor::releaseResources() {}

void QuillanthorpeAudioProcessor::reset()
{
    resetState();
}

// The state that endless silence leaves: closed gates, silent interpolators.
// What was played before does not reach the next block.
void QuillanthorpeAudioProcessor::resetState()
{
    oversampler.reset();
    popsOversampler.reset();
    ghostsOversampler.reset();
    gateBank.reset();
}

void QuillanthorpeAudioProcessor::updateOversampling()
{
    const auto factor = hq->get() ? 4 : 1;
    oversampler.setup (hostSampleRate, factor);
    popsOversampler.setup (hostSampleRate, factor);
    ghostsOversampler.setup (hostSampleRate, factor);

    if (oversampler.changed)
    {
        oversampler.changed = false;
        gateSampleRate = oversampler.oversampledRate;
    }
}

void QuillanthorpeAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, nullptr, nullptr);
}

void QuillanthorpeAudioProcessor::processBlockWithStems (juce::AudioBuffer<float>& mix, juce::AudioBuffer<float>& pops,
                                                         juce::AudioBuffer<float>& ghosts)
{
    process (mix, &pops, &ghosts);
}

void QuillanthorpeAudioProcessor::process (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>* pops,
                                           juce::AudioBuffer<float>* ghosts)
{
    const auto numSamples = buffer.getNumSamples();

    for (auto* b : { &buffer, pops, ghosts })
        if (b != nullptr)
            clearOutputOnlyChannels (*b, numSamples);

    // An empty block has nothing to advance.
    if (bypassed->get() || numSamples == 0)
        return;

    updateOversampling();
    setUpGateBank();

    if (passSilence (buffer, pops != nullptr))
        return;

    oversampler.hostBuffer = &buffer;
    oversampler.workBuffer = &workBuffer;
    oversampler.upsample();

    trimAndInvert (trimGain (trimInput->get()));

    gateBank.process (gateBuffer, gateBuffer);

    mixOutputs (pops, ghosts);

    oversampler.downsample();
}

void QuillanthorpeAudioProcessor::clearOutputOnlyChannels (juce::AudioBuffer<float>& buffer, int numSamples) const
{
    for (auto channel = getTotalNumInputChannels();
         channel < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++channel)
        buffer.clear (channel, 0, numSamples);
}

void QuillanthorpeAudioProcessor::setUpGateBank()
{
    gateBank.setSampleRate ((float) gateSampleRate);
    gateBank.setAttack (gateAttackMs);
    gateBank.setRelease (gateRel->get());
    gateBank.setThreshold (gateThr->get());
    gateBank.setFloor (gateFloorDb);
    gateBank.setLinked (true);
}

// Silence goes through the chain like any other block while an
// interpolator still holds samples from before it. Once they hold only
// +0.0, every stage but the gate gives +0.0 and keeps its state (as long
// as no gain is NaN, which would turn +0.0 into NaN; the trims' gains
// are always finite, the mix gains are the parameters' values): only the
// gates go on closing, and the output is the silence itself. Once they
// rest too, the block costs this scan and a step per gate.
bool QuillanthorpeAudioProcessor::passSilence (const juce::AudioBuffer<float>& buffer, bool withStems)
{
    const auto numChannels = buffer.getNumChannels();

    return DSP::Buffers::isPositiveSilence (buffer) && interpolatorsAreSilent (numChannels, withStems)
        && std::isfinite (mixPops->get()) && std::isfinite (mixGhosts->get())
        && gateBank.processSilence (numChannels, buffer.getNumSamples() * oversampler.factor);
}

// The stems (when asked for) and the mix, from W and -G, at the work rate;
// the stems are down-interpolated into their buffers here, the mix by the
// caller.
void QuillanthorpeAudioProcessor::mixOutputs (juce::AudioBuffer<float>* pops, juce::AudioBuffer<float>* ghosts)
{
    const auto popsGain = mixPops->get();
    const auto ghostsGain = mixGhosts->get();
    const auto outputGain = trimGain (trimOut->get());
    const bool clip = clipOutput->get();
    // -G is -W times gains: no larger than W when the gains lie within 0..1
    // (the gate bank knows), and then tame when W is.
    const bool tameInputs = workIsTame && (gateBank.lastGainsWithinUnity()
                                            || DSP::Buffers::allWithin (gateBuffer, DSP::tameLimit));

    // Each stem is mixed from its own copy of W, with the other gain at 0.
    const auto stem = [&] (DSP::Oversampler& stemOversampler, juce::AudioBuffer<float>& out,
                           float stemPopsGain, float stemGhostsGain)
    {
        DSP::Buffers::copy (workBuffer, stemWorkBuffer);
        splitAndMix (stemWorkBuffer, tameInputs, stemPopsGain, stemGhostsGain, outputGain, clip);
        stemOversampler.hostBuffer = &out;
        stemOversampler.workBuffer = &stemWorkBuffer;
        stemOversampler.downsample();
    };

    if (pops != nullptr)
        stem (popsOversampler, *pops, popsGain, 0.0f);

    if (ghosts != nullptr)
        stem (ghostsOversampler, *ghosts, 0.0f, ghostsGain);

    splitAndMix (workBuffer, tameInputs, popsGain, ghostsGain, outputGain, clip);
}

bool QuillanthorpeAudioProcessor::interpolatorsAreSilent (int numChannels, bool withStems) const noexcept
{
    return oversampler.hasSilentHistory (numChannels)
        && (! withStems || (popsOversampler.hasSilentHistory (numChannels) && ghostsOversampler.hasSilentHistory (numChannels)));
}

// The input trim, and the inverted copy that the gate works on, keyed by
// itself: once gated it holds -G, the negated gated signal.
void QuillanthorpeAudioProcessor::trimAndInvert (float inputGain)
{
    const auto numChannels = workBuffer.getNumChannels();
    const auto length = workBuffer.getNumSamples();
    gateBuffer.setSize (numChannels, length, false, false, true);

    // The samples of W are checked against the tame limit as they are
    // written (for splitAndMix), as DSP::allTame checks them.
    const auto limitBits = DSP::tameLimitBits();
    std::int32_t beyond = 0;
    const bool unity = inputGain == 1.0f;   // the gain withGain leaves samples alone for

    DSP::Buffers::withGain (inputGain, [&] (auto inputTerm)
    {
        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* w = workBuffer.getWritePointer (channel);
            auto* g = gateBuffer.getWritePointer (channel);

            for (int i = 0; i < length; ++i)
            {
                const auto trimmed = inputTerm (w[i]);

                // A trim of 0 dB leaves W as it is: nothing to write back.
                if (! unity)
                    w[i] = trimmed;

                g[i] = trimmed * -1.0f;
                beyond |= DSP::beyondTame (trimmed, limitBits);
            }
        }
    });

    workIsTame = beyond == 0;
}

// Ghosts = W + (-G), what the gate removed; Pops = W + (-Ghosts), what it let
// through; the two mixed with their gains (scaled Ghosts plus scaled Pops, each
// gain with applyGain's rules), then the output trim and the soft clipper.
void QuillanthorpeAudioProcessor::splitAndMix (DSP::AudioSampleBuffer& w, bool tameInputs, float popsGain,
                                               float ghostsGain, float outputGain, bool clip)
{
    const auto numChannels = w.getNumChannels();
    const auto length = w.getNumSamples();

    // The separate passes keep their buffers' shapes (and allocations) in
    // step with the block, whichever path runs.
    scratchBuffer.setSize (numChannels, length, false, false, true);
    popsBuffer.setSize (numChannels, length, false, false, true);
    ghostsBuffer.setSize (numChannels, length, false, false, true);

    // One pass per sample does the very operations of the separate passes in
    // their order. Where no infinity or NaN can arise (samples of W and -G at
    // most 1e30 in magnitude, finite gains) their results cannot depend on
    // how the compiler schedules them; otherwise the separate passes run, so
    // that even the sign of a NaN comes out as it always has.
    const bool tame = tameInputs && std::isfinite (popsGain) && std::isfinite (ghostsGain) && std::isfinite (outputGain);

    if (tame)
        splitAndMixInOnePass (w, popsGain, ghostsGain, outputGain, clip);
    else
        splitAndMixInPasses (w, popsGain, ghostsGain, outputGain, clip);
}

void QuillanthorpeAudioProcessor::splitAndMixInPasses (DSP::AudioSampleBuffer& w, float popsGain, float ghostsGain,
                                                       float outputGain, bool clip)
{
    DSP::Buffers::copy (w, ghostsBuffer);
    DSP::Buffers::mix (ghostsBuffer, gateBuffer, 1.0f, 1.0f, ghostsBuffer);

    DSP::Buffers::copy (w, popsBuffer);
    DSP::Buffers::copy (ghostsBuffer, scratchBuffer);
    DSP::Buffers::invert (scratchBuffer);
    DSP::Buffers::mix (popsBuffer, scratchBuffer, 1.0f, 1.0f, popsBuffer);

    DSP::Buffers::mix (popsBuffer, ghostsBuffer, popsGain, ghostsGain, w);

    if (outputGain != 1.0f)
        w.applyGain (outputGain);

    if (clip)
        DSP::Buffers::softClip (w);
}

void QuillanthorpeAudioProcessor::splitAndMixInOnePass (DSP::AudioSampleBuffer& w, float popsGain, float ghostsGain,
                                                        float outputGain, bool clip)
{
    const auto numChannels = w.getNumChannels();
    const auto length = w.getNumSamples();

    DSP::Buffers::withGain (ghostsGain, [&] (auto ghostsTerm) {
    DSP::Buffers::withGain (popsGain, [&] (auto popsTerm) {
    DSP::Buffers::withGain (outputGain, [&] (auto outputTerm)
    {
        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* d = w.getWritePointer (channel);
            const auto* minusGated = gateBuffer.getReadPointer (channel);

            for (int i = 0; i < length; ++i)
            {
                const float ghosts = minusGated[i] + d[i];
                const float minusGhosts = ghosts * -1.0f;
                const float pops = minusGhosts + d[i];
                d[i] = outputTerm (ghostsTerm (ghosts) + popsTerm (pops));
            }

            // While the channel is still in cache.
            if (clip)
                DSP::Buffers::softClipSamples (d, length);
        }
    }); }); });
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
    const auto element = StateChunk::read (data, sizeInBytes);

    if (! element.has_value() || ! element->hasTagName (getStrippedName() + "Settings"))
        return;

    for (auto* parameter : getParameters())
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            withId->setValueNotifyingHost (StateChunk::readValue (*element, withId->paramID, withId->getValue()));
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuillanthorpeAudioProcessor();
}
