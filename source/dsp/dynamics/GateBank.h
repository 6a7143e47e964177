#pragma once

#include "MonoGate.h"
#include "../Buffers.h"

namespace DSP::Dynamics
{
/** One gate per channel of the buffer it processes, with shared settings.

    The setters only store a value and note whether it differs from the one held
    (exact float comparison; NaN always differs). The settings reach the gates at
    the start of the next process(), and only after a change, so the gates
    recompute their coefficients only then. When linked, every channel is keyed
    by the largest magnitude across the key buffer's channels at each sample,
    so all channels are gated alike.
*/
class GateBank
{
public:
    void setSampleRate (float hz) noexcept { store (sampleRate, hz); }
    void setAttack (float ms) noexcept { store (attackMs, ms); }
    void setRelease (float ms) noexcept { store (releaseMs, ms); }
    void setThreshold (float dB) noexcept { store (thresholdDb, dB); }
    void setFloor (float dB) noexcept { store (floorDb, dB); }
    void setLinked (bool on) noexcept { linked = on; }

    /** Gates buffer in place, keyed by key, which must have at least buffer's
        channels and samples and may be buffer itself. Recreates closed gates
        when the channel count changes. */
    void process (AudioSampleBuffer& buffer, const AudioSampleBuffer& key);

    /** The gains process() would apply to a buffer of numChannels channels
        and length samples whose linked key is `keys` (the largest magnitude
        across the channels at each sample, as process() takes it), written
        to `gains`, with the gates advanced as process() advances them: for
        linked gates holding the same bits whose gains stay between 0 and 1
        (lastGainsWithinUnity() is then true). Anything else gives false and
        leaves the gates as they were: process() must take the buffer. */
    bool computeLinkedGains (const float* keys, float* gains, int numChannels, int length) noexcept;

    /** Closes every gate; the settings stay. */
    void reset() noexcept;

    /** Makes the gates for numChannels channels now, as the first process()
        of that many channels would (closed, the settings pushed at the next
        process()), so that process() makes none. */
    void prepareChannels (int numChannels) { prepareGates (numChannels); }

    /** What process() does to the gates for a silent buffer of numChannels
        channels and numSamples samples, without a buffer: the gates are made
        or recreated and given their settings as process() would, and each
        goes on closing for numSamples samples (see
        MonoGate::advanceInSilence). A gate at rest costs one step.

        Only while every gain stays finite: a gain of 0 to 1 turns silence
        into silence, a NaN gain does not. When a gate's state or
        coefficients could give a NaN gain (after NaN settings), nothing
        advances and the result is false: process() must take the buffer. */
    bool processSilence (int numChannels, int numSamples) noexcept;

    const juce::OwnedArray<Templates::MonoGate>& getGates() const noexcept { return gates; }
    bool hasPendingSettings() const noexcept { return settingsChanged; }

    /** True when every gain the last process() applied lay between 0 and 1,
        so that no gated sample is larger in magnitude than before (known
        without looking at the samples; false when it is not known). */
    bool lastGainsWithinUnity() const noexcept { return gainsWithinUnity; }

private:
    void store (float& setting, float value) noexcept
    {
        if (! (value == setting))
        {
            setting = value;
            settingsChanged = true;
        }
    }

    void prepareGates (int numChannels);
    void applySettings();
    bool gatesAreIdentical() const noexcept;
    void processLinked (float* const* channels, int numChannels, const float* const* keyChannels, int numKeyChannels,
                        int length) noexcept;

    juce::OwnedArray<Templates::MonoGate> gates;
    float sampleRate = 0.0f;
    float attackMs = 10.0f;
    float releaseMs = 100.0f;
    float thresholdDb = 0.0f;
    float floorDb = -200.0f;
    bool linked = true;
    bool settingsChanged = true;
    bool gainsWithinUnity = false;
};
} // namespace DSP::Dynamics
