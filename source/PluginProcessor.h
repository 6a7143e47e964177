#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/Buffers.h"
#include "dsp/Oversampler.h"
#include "dsp/dynamics/GateBank.h"

/** Quillanthorpe: splits a percussive signal into its loud hits (Pops) and the
    quiet notes between them (Ghosts) with a linked gate, and mixes the two
    again with a gain each.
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

    /** processBlock with the two stems as well, for offline rendering: `mix`
        becomes what processBlock gives, `pops` what it would give with
        "mixGhosts" at 0 and `ghosts` what it would give with "mixPops" at 0,
        each bit for bit as a processor of its own would (given the same
        blocks from the start). All three hold the same input and have the
        same shape. The gate does not depend on the mix gains, so one
        up-interpolation and one gate pass feed the three mixes; each stem has
        down-interpolators of its own. */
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

    /** getName() without spaces, hyphens, underscores and full stops. */
    juce::String getStrippedName() const;

    /** Brings the oversampling factor and the gate's sample rate in line with
        "HQ" and the host rate. */
    void updateOversampling();

    /** The rate the gate bank runs at: the host rate times the factor. */
    double getGateSampleRate() const noexcept { return gateSampleRate; }
    const DSP::Oversampler& getOversampler() const noexcept { return oversampler; }
    const DSP::Dynamics::GateBank& getGateBank() const noexcept { return gateBank; }

private:
    void process (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>* pops, juce::AudioBuffer<float>* ghosts);
    void resetState();
    // Channels the processor has no input for are output silence.
    void clearOutputOnlyChannels (juce::AudioBuffer<float>& buffer, int numSamples) const;
    void setUpGateBank();
    // True when the block is silence that passes through as it is (the gates
    // then only take their steps).
    bool passSilence (const juce::AudioBuffer<float>& buffer, bool withStems);
    void mixOutputs (juce::AudioBuffer<float>* pops, juce::AudioBuffer<float>* ghosts);
    // True when every interpolation history the block would pass through
    // holds only +0.0.
    bool interpolatorsAreSilent (int numChannels, bool withStems) const noexcept;
    void trimAndInvert (float inputGain);
    // tameInputs: every sample of W and of -G within DSP::tameLimit.
    void splitAndMix (DSP::AudioSampleBuffer& w, bool tameInputs, float popsGain, float ghostsGain,
                      float outputGain, bool clip);
    void splitAndMixInPasses (DSP::AudioSampleBuffer& w, float popsGain, float ghostsGain, float outputGain, bool clip);
    void splitAndMixInOnePass (DSP::AudioSampleBuffer& w, float popsGain, float ghostsGain, float outputGain, bool clip);

    double hostSampleRate = 0.0;

    DSP::AudioSampleBuffer workBuffer;
    DSP::AudioSampleBuffer gateBuffer;
    bool workIsTame = false;   // every sample of W within DSP::tameLimit
    DSP::AudioSampleBuffer scratchBuffer;
    DSP::AudioSampleBuffer popsBuffer;
    DSP::AudioSampleBuffer ghostsBuffer;
    DSP::Dynamics::GateBank gateBank;
    double gateSampleRate = 0.0;
    DSP::Oversampler oversampler;

    // The stems' down-interpolation, and the work buffer each stem is mixed in.
    DSP::Oversampler popsOversampler, ghostsOversampler;
    DSP::AudioSampleBuffer stemWorkBuffer;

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
