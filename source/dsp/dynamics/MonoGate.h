#pragma once

#include "AttRelEnvelope.h"
#include "../Decibels.h"

namespace DSP::Dynamics::Templates
{
/** A single-channel gate that closes completely (down to its floor).

    For each sample the key's magnitude is compared with the threshold; a
    smoothed state moves toward open (1) with the attack coefficient or toward
    closed with the release coefficient, and the input is multiplied by that
    state, never by less than the floor gain. One threshold opens and closes
    the gate; there is no hold time.
*/
class MonoGate : public AttRelEnvelope
{
public:
    /** The closed state and target: the float nearest to 1e-25. */
    static constexpr float closed = 1e-25f;

    virtual void setThreshold (float decibels) noexcept
    {
        thresholdDb = decibels;
        thresholdGain = Decibels::decibelsToGain (decibels);
    }

    virtual float getThreshold() const noexcept  { return thresholdDb; }

    virtual void setFloor (float decibels) noexcept { floorGain = Decibels::decibelsToGain (decibels); }
    virtual float getFloor() const noexcept         { return Decibels::gainToDecibels (floorGain); }

    /** Closes the gate; nothing else changes. */
    virtual void reset() noexcept { state = closed; }

    /** Advances the state by one sample and returns the gated input. */
    float processSample (float input, float key) noexcept
    {
        const float magnitude = std::abs (key);
        const float target = (magnitude > thresholdGain ? 1.0f : 0.0f) + closed;

        if (target > state)
        {
            attack.update();
            state = (state - target) * attack.getCoefficient() + target;
        }
        else
        {
            release.update();
            state = (state - target) * release.getCoefficient() + target;
        }

        float gain = state - closed;

        if (floorGain > gain)
            gain = floorGain;

        return gain * input;
    }

    float getState() const noexcept { return state; }

    /** The attack and release detectors, for inspection. */
    const EnvelopeDetector& getAttackDetector() const noexcept  { return attack; }
    const EnvelopeDetector& getReleaseDetector() const noexcept { return release; }

private:
    float thresholdDb = 0.0f;
    // The threshold as a gain: the same for every sample until the threshold
    // changes, so it is converted once per change rather than once per sample.
    float thresholdGain = 1.0f;
    float state = closed;
    float floorGain = 0.0f;
};
} // namespace DSP::Dynamics::Templates
