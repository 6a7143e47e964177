#pragma once

#include "StemChain.h"
#include "state/ParameterState.h"

namespace Web
{
/** The chain as a host runs it, for playback in an AudioWorklet: blocks of
    any size up to the largest, in buffers of its own, with the settings
    changed between blocks as a host changes them. The Pops and Ghosts stems
    are made with every block, so that listening can switch between the mix
    and either stem without a seam. */
class LiveChain
{
public:
    LiveChain (double sampleRate, int numChannels, int maxBlockSize);

    /** Sets a parameter as a host would, to a value in its own unit. */
    void set (size_t index, float value);

    /** 0: the mix, 1: the Pops stem, 2: the Ghosts stem. */
    void listenTo (int which) noexcept { listening = juce::jlimit (0, 2, which); }

    /** Where the next block's input goes, channel by channel. */
    float* input (int channel) noexcept { return inputs.getWritePointer (channel); }

    /** Where the processed block is: the mix or the stem listened to. */
    const float* output (int channel) const noexcept;

    /** Processes numSamples (at most the largest block) of the input. */
    void process (int numSamples);

    /** Back to the state endless silence leaves. */
    void reset() { chain.reset(); }

    /** The last block's largest magnitude after Trim, in dBFS (-200 for
        silence): about the level the gate compares. */
    float keyLevelDb() const noexcept { return keyDb; }

    /** Whether the gate is open after the last block. */
    bool gateIsOpen() const noexcept { return chain.getChain().isGateOpen(); }

private:
    ParameterState parameters;
    StemChain chain;
    juce::AudioBuffer<float> inputs;
    int listening = 0;
    float keyDb = -200.0f;
};
} // namespace Web
