#pragma once

#include "../Exactness.h"
#include "../Exponentials.h"

namespace DSP::Dynamics::Templates
{
/** The coefficient of a one-pole smoother for a time constant and a sample rate.

    Setting either input marks the coefficient stale; update() computes it again
    (one exponential) only then, so calling update() for every sample costs a
    flag test. The coefficient covers 1 - 1/e of the way to a constant target in
    the time constant: e^(-1 / (T * fs)).
*/
class EnvelopeDetector
{
public:
    explicit EnvelopeDetector (float initialTimeMs) noexcept : timeMs (initialTimeMs) {}
    virtual ~EnvelopeDetector() = default;

    EnvelopeDetector (const EnvelopeDetector&) = default;
    EnvelopeDetector& operator= (const EnvelopeDetector&) = default;

    virtual void setSampleRate (float hz) noexcept
    {
        sampleRate = hz;
        dirty = true;
    }
    virtual void setTime (float ms) noexcept
    {
        timeMs = ms;
        dirty = true;
    }
    virtual float getSampleRate() const noexcept { return sampleRate; }
    virtual float getTime() const noexcept { return timeMs; }

    virtual void update() noexcept
    {
        if (! dirty)
            return;

        const float samples = timeMs * sampleRate; // time in ms times samples per second
        const float exponent = -1000.0f / samples;
        coefficient = Exponentials::exp (exponent); // e^x rounded to double, then to float
        dirty = false;
    }

    /** The coefficient of the last update() that found the detector stale. */
    float getCoefficient() const noexcept { return coefficient; }

    bool isDirty() const noexcept { return dirty; }

    /** True when the coefficient in use is, or on update will be, between 0
        and 1 (never NaN): positive times and rates give an exponent between
        -inf and -0. */
    bool hasUnitRangeCoefficient() const noexcept
    {
        return dirty ? (timeMs > 0.0f && sampleRate > 0.0f) : (coefficient >= 0.0f && coefficient <= 1.0f);
    }

    /** True when both detectors hold the very same bits in every field, so
        that any sequence of calls gives both the same coefficients. */
    bool isIdenticalTo (const EnvelopeDetector& other) const noexcept
    {
        return sameBits (sampleRate, other.sampleRate) && sameBits (timeMs, other.timeMs)
            && sameBits (coefficient, other.coefficient) && dirty == other.dirty;
    }

private:
    float sampleRate = 44100.0f;
    float timeMs;
    float coefficient = 0.0f;
    bool dirty = true;
};
} // namespace DSP::Dynamics::Templates
