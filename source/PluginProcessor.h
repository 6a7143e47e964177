#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ProcessingChain.h"

/** Quillanthorpe: splits a percussive signal into its loud hits (Pops) and the
    quiet notes between them (Ghosts) with a linked gate, and mixes the two
    again with a gain each.

    The processor is the shell hosts talk to: the parameters, the stored
    state, the identity; every block goes to the ProcessingChain with the
    parameters' values read once at its start.
*/
class QuillanthorpeAudioProcessor : public juce::AudioProcessor
{
public:
    QuillanthorpeAudioProcessor();
    ~QuillanthorpeAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    /** Back to the state endless silence leaves (as prepareToPlay does):
        every gate closed, every interpolator silent. */
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using AudioProcessor::processBlock;

    /** processBlock with the two stems as well: `mix` becomes what
        processBlock gives, `pops` what it would give with "mixGhosts" at 0
        and `ghosts` what it would give with "mixPops" at 0, each bit for bit
        as a processor of its own would (given the same blocks from the
        start). All three hold the same input and have the same shape. */
    void processBlockWithStems (juce::AudioBuffer<float>& mix, juce::AudioBuffer<float>& pops,
                                juce::AudioBuffer<float>& ghosts);

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** setStateInformation, telling whether the chunk was taken: false, and
        nothing changed, for bytes the restore ignores. */
    bool restoreState (const void* data, int sizeInBytes);

    /** getName() without spaces, hyphens, underscores and full stops. */
    juce::String getStrippedName() const;

    /** Brings the oversampling factor and the gate's sample rate in line with
        "HQ" and the host rate. */
    void updateOversampling();

    /** The parameters' values as the chain reads them. */
    ProcessingChain::Settings currentSettings() const noexcept;

    /** The rate the gate bank runs at: the host rate times the factor. */
    double getGateSampleRate() const noexcept { return chain.getGateSampleRate(); }
    const DSP::Oversampler& getOversampler() const noexcept { return chain.getOversampler(); }
    const DSP::Dynamics::GateBank& getGateBank() const noexcept { return chain.getGateBank(); }

private:
    // Channels the processor has no input for are output silence.
    void clearOutputOnlyChannels (juce::AudioBuffer<float>& buffer, int numSamples) const;

    double hostSampleRate = 0.0;
    ProcessingChain chain;

    juce::AudioParameterBool* bypassed = nullptr;
    juce::AudioParameterBool* hq = nullptr;
    juce::AudioParameterFloat* trimInput = nullptr;
    juce::AudioParameterFloat* gateThr = nullptr;
    juce::AudioParameterFloat* gateRel = nullptr;
    juce::AudioParameterFloat* mixPops = nullptr;
    juce::AudioParameterFloat* mixGhosts = nullptr;
    juce::AudioParameterFloat* trimOut = nullptr;
    juce::AudioParameterBool* clipOutput = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillanthorpeAudioProcessor)
};
