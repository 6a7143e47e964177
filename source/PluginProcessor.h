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
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using AudioProcessor::processBlock;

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
    void trimAndInvert (float inputGain);
    void splitAndMix (float popsGain, float ghostsGain, float outputGain, bool clip);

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
