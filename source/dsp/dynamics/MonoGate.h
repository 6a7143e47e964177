#pragma once

#include "AttRelEnvelope.h"
#include "../Decibels.h"
#include "../Simd.h"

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

    virtual float getThreshold() const noexcept { return thresholdDb; }

    virtual void setFloor (float decibels) noexcept { floorGain = Decibels::decibelsToGain (decibels); }
    virtual float getFloor() const noexcept { return Decibels::gainToDecibels (floorGain); }
    float getFloorGain() const noexcept { return floorGain; }

    /** Closes the gate; nothing else changes. */
    virtual void reset() noexcept { state = closed; }

    /** Advances the state by one sample and returns the gated input. */
    float processSample (float input, float key) noexcept { return nextGain (key) * input; }

    /** Advances the state by numSamples samples, one per key, and writes the
        gain of each sample: gains[i] * input is what processSample (input,
        keys[i]) would return for the same sequence of keys.

        Once a step leaves the state's bits unchanged, the state is a fixed
        point for that step's target: every following key with the same target
        takes the same branch with the same (already updated) coefficient on
        the same operands, so it yields the same state and the same gain
        again. Those samples only copy the gain; the result is bit for bit the
        per-sample recursion. */
    void computeGains (const float* keys, float* gains, int numSamples) noexcept
    {
        int i = 0;

        // A detector's first update() after a change computes its coefficient:
        // the plain steps run until neither has one pending.
        while (i < numSamples && (attack.isDirty() || release.isDirty()))
        {
            const auto before = state;
            const auto opens = opensFor (keys[i]);
            const auto gain = nextGain (keys[i]);
            gains[i++] = gain;

            if (DSP::sameBits (state, before))
                i = holdGain (keys, gains, i, numSamples, thresholdGain, opens, gain);
        }

        if (i < numSamples)
            computeSettledGains (keys + i, gains + i, numSamples - i);
    }

    /** True when a key of 0 leaves the state's bits as they are: silence
        then changes nothing, however long it lasts (its gain multiplies
        nothing but zeros). A closed gate always rests; one that has closed
        through its release may come to rest a few units in the last place
        above the closed state, where the release step rounds back to itself. */
    bool restsInSilence() const noexcept
    {
        auto next = *this;
        next.advanceInSilence (1);
        return DSP::sameBits (next.state, state);
    }

    /** Advances the state through numSamples samples whose key is 0, as
        processSample would, without producing gains (the input is silent,
        so the output is too). Stops early once a step keeps the state's
        bits: the gate has come to rest. */
    void advanceInSilence (int numSamples) noexcept
    {
        attack.update();
        release.update();
        const auto attackCoefficient = attack.getCoefficient();
        const auto releaseCoefficient = release.getCoefficient();
        const bool releaseShortcut = releaseCoefficient >= 0.0f && releaseCoefficient <= 1.0f;
        auto s = state;

        // A key of 0 never opens the gate: its magnitude is not above any
        // threshold gain. So every step moves toward the closed target.
        for (int i = 0; i < numSamples; ++i)
        {
            auto next = releaseShortcut ? s * releaseCoefficient : 0.0f;

            if (! (releaseShortcut && next > farAboveClosed))
                next = step (s, closed, attackCoefficient, releaseCoefficient);

            if (DSP::sameBits (next, s))
                break;

            s = next;
        }

        state = s;
    }

    /** True when the state and both coefficients lie between 0 and 1: each
        step then moves the state between itself and a target of 1e-25 or 1,
        so no state and no gain can become NaN. */
    bool keepsStateInRange() const noexcept
    {
        return state >= 0.0f && state <= 1.0f && attack.hasUnitRangeCoefficient() && release.hasUnitRangeCoefficient();
    }

    /** True when the two gates hold the very same bits in every field, so that
        the same keys move both in the same way. */
    bool isIdenticalTo (const MonoGate& other) const noexcept
    {
        return attack.isIdenticalTo (other.attack) && release.isIdenticalTo (other.release)
            && DSP::sameBits (thresholdDb, other.thresholdDb) && DSP::sameBits (thresholdGain, other.thresholdGain)
            && DSP::sameBits (state, other.state) && DSP::sameBits (floorGain, other.floorGain);
    }

    float getState() const noexcept { return state; }

    /** The attack and release detectors, for inspection. */
    const EnvelopeDetector& getAttackDetector() const noexcept { return attack; }
    const EnvelopeDetector& getReleaseDetector() const noexcept { return release; }

private:
    bool opensFor (float key) const noexcept { return std::abs (key) > thresholdGain; }

    // The state recursion toward a target, the coefficient chosen by the
    // direction: the product first, the target added last.
    static float step (float s, float target, float attackCoefficient, float releaseCoefficient) noexcept
    {
        return (s - target) * (target > s ? attackCoefficient : releaseCoefficient) + target;
    }

    // While a release step toward the closed target gives a state above this
    // (exactly closed times 2^26), the step is one multiplication (see
    // computeSettledGains).
    static constexpr float farAboveClosed = closed * 67108864.0f;

    // One step of the state recursion; returns the gain for this sample.
    float nextGain (float key) noexcept
    {
        const float target = (opensFor (key) ? 1.0f : 0.0f) + closed;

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

        return gain;
    }

    // computeGains once both coefficients are computed: nextGain's step with
    // update() a no-op, so the coefficients and the state stay in registers.
    // The same operations on the same operands give the same bits.
    //
    // While the gate closes from far above the closed target (the long tail of
    // every release), the step reduces to one multiplication: with the target
    // t = `closed` below half a unit in the last place of the state s, s - t
    // rounds to s, and likewise (s - t) * c + t rounds to the product and
    // state - closed (the gain) to the state. That holds while the state stays
    // above t * 2^26, which each step checks; the product is then bit for bit
    // the step's result.
    void computeSettledGains (const float* keys, float* gains, int numSamples) noexcept
    {
        const auto attackCoefficient = attack.getCoefficient();
        const auto releaseCoefficient = release.getCoefficient();
        const auto threshold = thresholdGain;
        const auto floor = floorGain;
        const bool releaseShortcut = releaseCoefficient >= 0.0f && releaseCoefficient <= 1.0f;
        auto s = state;
        int i = 0;

        const auto gainOf = [floor] (float newState)
        {
            float gain = newState - closed;
            return floor > gain ? floor : gain;
        };

        while (i < numSamples)
        {
            const auto before = s;
            const auto opens = std::abs (keys[i]) > threshold;
            const float target = (opens ? 1.0f : 0.0f) + closed;
            s = step (s, target, attackCoefficient, releaseCoefficient);
            const auto gain = gainOf (s);
            gains[i++] = gain;

            if (DSP::sameBits (s, before))
                i = holdGain (keys, gains, i, numSamples, threshold, opens, gain);
            else if (! opens && releaseShortcut)
            {
                // s > farAboveClosed > closed: every step is a release step.
                while (i < numSamples && ! (std::abs (keys[i]) > threshold))
                {
                    const auto next = s * releaseCoefficient;

                    if (! (next > farAboveClosed))
                        break;

                    s = next;
                    gains[i++] = floor > s ? floor : s;
                }
            }
        }

        state = s;
    }

    // Writes gain from sample i on while the keys stay on the side of the
    // threshold given by opens (four keys at a time, then one); returns the
    // first sample that crosses, or numSamples.
    static int holdGain (const float* keys, float* gains, int i, int numSamples, float threshold, bool opens,
                         float gain) noexcept
    {
        using DSP::Simd::Float4;
        const auto limit = Float4::broadcast (threshold);
        const auto held = Float4::broadcast (gain);
        const int side = opens ? 0xf : 0;

        while (i + Float4::size <= numSamples && lanesAbove (magnitudeOf (Float4::load (keys + i)), limit) == side)
        {
            held.store (gains + i);
            i += Float4::size;
        }

        while (i < numSamples && (std::abs (keys[i]) > threshold) == opens)
            gains[i++] = gain;

        return i;
    }

    float thresholdDb = 0.0f;
    // The threshold as a gain: the same for every sample until the threshold
    // changes, so it is converted once per change rather than once per sample.
    float thresholdGain = 1.0f;
    float state = closed;
    float floorGain = 0.0f;
};
} // namespace DSP::Dynamics::Templates
