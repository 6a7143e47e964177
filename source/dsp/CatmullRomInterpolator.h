#pragma once

#include <array>
#include <cstddef>

namespace DSP
{
/** A per-channel Catmull-Rom resampler.

    At every speed ratio other than exactly 1.0 this is JUCE's
    juce::CatmullRomInterpolator, operation for operation: the same four-sample
    history, the same read-position arithmetic and the same interpolation
    formula, so the two produce the same samples bit for bit (the tests hold
    them side by side).

    At a ratio of exactly 1.0 it copies its input to its output sample for
    sample, as the oversampler needs with "HQ" off. JUCE 7's interpolator
    interpolates there too, which delays the signal by two samples and, after a
    faster ratio, reads past the end of its input. The copy still moves the
    samples it passes into the history, so a later switch to another ratio
    joins without a seam, and leaves the read position where it was.
*/
class CatmullRomInterpolator
{
public:
    CatmullRomInterpolator() noexcept { reset(); }

    /** Back to the state of a new interpolator: silent history, position 1.0. */
    void reset() noexcept
    {
        history.fill (0.0f);
        writeIndex = 0;
        position = 1.0;
    }

    /** Writes numOutputSamples samples, reading as many input samples as
        speedRatio (input samples per output sample) requires. Returns the
        number of input samples consumed. */
    int process (double speedRatio, const float* input, float* output, int numOutputSamples) noexcept
    {
        if (speedRatio == 1.0)
            return copy (input, output, numOutputSamples);

        int numUsed = 0;
        auto pos = position;

        for (int i = 0; i < numOutputSamples; ++i)
        {
            while (pos >= 1.0)
            {
                push (input[numUsed++]);
                pos -= 1.0;
            }

            output[i] = valueAtOffset ((float) pos);
            pos += speedRatio;
        }

        position = pos;
        return numUsed;
    }

private:
    static constexpr int historySize = 4;

    int copy (const float* input, float* output, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            output[i] = input[i];

        const int first = numSamples > historySize ? numSamples - historySize : 0;

        for (int i = first; i < numSamples; ++i)
            push (input[i]);

        return numSamples;
    }

    void push (float sample) noexcept
    {
        history[(size_t) writeIndex] = sample;

        if (++writeIndex == historySize)
            writeIndex = 0;
    }

    // The oldest sample sits at writeIndex; the curve runs between the second
    // and the third.
    float valueAtOffset (float offset) const noexcept
    {
        auto index = writeIndex;
        const auto y0 = history[(size_t) index]; if (++index == historySize) index = 0;
        const auto y1 = history[(size_t) index]; if (++index == historySize) index = 0;
        const auto y2 = history[(size_t) index]; if (++index == historySize) index = 0;
        const auto y3 = history[(size_t) index];

        const auto halfY0 = 0.5f * y0;
        const auto halfY3 = 0.5f * y3;

        return y1 + offset * ((0.5f * y2 - halfY0)
                  + (offset * (((y0 + 2.0f * y2) - (halfY3 + 2.5f * y1))
                  + (offset * ((halfY3 + 1.5f * y1) - (halfY0 + 1.5f * y2))))));
    }

    std::array<float, historySize> history {};
    double position = 1.0;
    int writeIndex = 0;
};
} // namespace DSP
