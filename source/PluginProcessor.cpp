#include "PluginProcessor.h"

#include "Parameters.h"
#include "PluginEditor.h"
#include "state/ParameterState.h"

namespace
{
// Hosts show the continuous values with two decimals ("-40.00", "0.50"); JUCE's
// own text for a range without an interval has seven. Typed text is read as a
// number, as JUCE reads it, and the parameter clamps it to its range. Only the
// text changes: the parameter's value, and so the stored state, do not.
juce::RangedAudioParameter* makeParameter (const Parameters::Definition& parameter)
{
    if (parameter.isSwitch)
        return new juce::AudioParameterBool (juce::ParameterID { parameter.id }, parameter.name,
                                             Parameters::isOn (parameter.defaultValue));

    return new juce::AudioParameterFloat (juce::ParameterID { parameter.id }, parameter.name,
                                          Parameters::rangeOf (parameter), parameter.defaultValue,
                                          juce::AudioParameterFloatAttributes()
                                              .withStringFromValueFunction (Parameters::toText)
                                              .withValueFromStringFunction (Parameters::fromText));
}

// Creates and registers the next parameter of the table (the list owns it)
// and returns it as its own type, which the table's row must be.
template <typename Parameter>
Parameter* addParameterFromTable (juce::AudioProcessor& processor, Parameters::Index index)
{
    jassert ((size_t) processor.getParameters().size() == Parameters::indexOf (index));
    auto* parameter = makeParameter (Parameters::get (index));
    processor.addParameter (parameter);
    return dynamic_cast<Parameter*> (parameter);
}
} // namespace

QuillanthorpeAudioProcessor::QuillanthorpeAudioProcessor()
{
    using Parameters::Index;

    // Each parameter is registered as it is created, in the table's order.
    bypassed = addParameterFromTable<juce::AudioParameterBool> (*this, Index::bypassed);
    hq = addParameterFromTable<juce::AudioParameterBool> (*this, Index::hq);
    trimInput = addParameterFromTable<juce::AudioParameterFloat> (*this, Index::trimInput);
    gateThr = addParameterFromTable<juce::AudioParameterFloat> (*this, Index::gateThr);
    gateRel = addParameterFromTable<juce::AudioParameterFloat> (*this, Index::gateRel);
    mixPops = addParameterFromTable<juce::AudioParameterFloat> (*this, Index::mixPops);
    mixGhosts = addParameterFromTable<juce::AudioParameterFloat> (*this, Index::mixGhosts);
    trimOut = addParameterFromTable<juce::AudioParameterFloat> (*this, Index::trimOut);
    clipOutput = addParameterFromTable<juce::AudioParameterBool> (*this, Index::clipOutput);
    static_assert (Parameters::count == 9, "a parameter added to the table needs its member here");
}

QuillanthorpeAudioProcessor::~QuillanthorpeAudioProcessor() = default;

const juce::String QuillanthorpeAudioProcessor::getName() const { return JucePlugin_Name; }

//==============================================================================
// The host names its largest block and, through the buses it has enabled,
// the channels of the buffers it hands processBlock: everything for them is
// made here, off the audio thread (before a host enables the buses, the
// first block does it).
void QuillanthorpeAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    hostSampleRate = sampleRate;
    const auto numChannels = juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels());
    chain.prepare (hostSampleRate, hq->get(), maximumExpectedSamplesPerBlock, numChannels);
}

void QuillanthorpeAudioProcessor::releaseResources() {}

void QuillanthorpeAudioProcessor::reset() { chain.reset(); }

void QuillanthorpeAudioProcessor::updateOversampling() { chain.updateOversampling (hq->get()); }

ProcessingChain::Settings QuillanthorpeAudioProcessor::currentSettings() const noexcept
{
    ProcessingChain::Settings settings;
    settings.bypassed = bypassed->get();
    settings.hq = hq->get();
    settings.trimInput = trimInput->get();
    settings.gateThr = gateThr->get();
    settings.gateRel = gateRel->get();
    settings.mixPops = mixPops->get();
    settings.mixGhosts = mixGhosts->get();
    settings.trimOut = trimOut->get();
    settings.clipOutput = clipOutput->get();
    return settings;
}

void QuillanthorpeAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    clearOutputOnlyChannels (buffer, buffer.getNumSamples());
    chain.process (buffer, currentSettings());
}

void QuillanthorpeAudioProcessor::processBlockWithStems (juce::AudioBuffer<float>& mix, juce::AudioBuffer<float>& pops,
                                                         juce::AudioBuffer<float>& ghosts)
{
    for (auto* b : { &mix, &pops, &ghosts })
        clearOutputOnlyChannels (*b, mix.getNumSamples());

    chain.process (mix, currentSettings(), &pops, &ghosts);
}

void QuillanthorpeAudioProcessor::clearOutputOnlyChannels (juce::AudioBuffer<float>& buffer, int numSamples) const
{
    for (auto channel = getTotalNumInputChannels();
         channel < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++channel)
        buffer.clear (channel, 0, numSamples);
}

//==============================================================================
double QuillanthorpeAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool QuillanthorpeAudioProcessor::acceptsMidi() const { return false; }
bool QuillanthorpeAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* QuillanthorpeAudioProcessor::createEditor()
{
    return new QuillanthorpeAudioProcessorEditor (*this);
}

bool QuillanthorpeAudioProcessor::hasEditor() const { return false; }

int QuillanthorpeAudioProcessor::getNumPrograms() { return 1; }
int QuillanthorpeAudioProcessor::getCurrentProgram() { return 0; }
void QuillanthorpeAudioProcessor::setCurrentProgram (int) {}
void QuillanthorpeAudioProcessor::changeProgramName (int, const juce::String&) {}

const juce::String QuillanthorpeAudioProcessor::getProgramName (int) { return getName() + " Init"; }

//==============================================================================
juce::String QuillanthorpeAudioProcessor::getStrippedName() const { return StateChunk::strippedName (getName()); }

void QuillanthorpeAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    std::vector<std::pair<juce::String, float>> values;

    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            values.emplace_back (withId->paramID, withId->getValue());

    StateChunk::writeSettings (getStrippedName() + "Settings", values, destData);
}

// Every parameter takes the value ParameterState's restore gives it (the
// faces without a processor restore the same way), through the path that
// tells the host.
void QuillanthorpeAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool QuillanthorpeAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    const auto& parameters = getParameters();
    jassert (parameters.size() == (int) Parameters::count);
    std::array<float, Parameters::count> current {};

    for (size_t i = 0; i < Parameters::count; ++i)
        current[i] = parameters.getUnchecked ((int) i)->getValue();

    const auto values = ParameterState::restoredValues (data, sizeInBytes, getStrippedName() + "Settings", current);

    if (! values)
        return false;

    for (size_t i = 0; i < Parameters::count; ++i)
        parameters.getUnchecked ((int) i)->setValueNotifyingHost ((*values)[i]);

    return true;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new QuillanthorpeAudioProcessor(); }
