#pragma once

#include "Exactness.h"
#include "InterpolatorKernels.h"
#include "Simd.h"

#include <array>
#include <cstddef>
#include <type_traits>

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

    /** Back to the state of a new interpolator: silent history, position 1.0,
        or the given read position. */
    void reset (double startPosition = 1.0) noexcept
    {
        history.fill (0.0f);
        writeIndex = 0;
        position = startPosition;
    }

    /** Moves the read position and keeps the history. */
    void setPosition (double newPosition) noexcept { position = newPosition; }
    double getPosition() const noexcept { return position; }

    /** True when every history sample is +0.0: silent input then leaves the
        history as it is and comes out as +0.0. */
    bool hasSilentHistory() const noexcept
    {
        for (auto sample : history)
            if (! isPositiveZero (sample))
                return false;

        return true;
    }

    /** Writes numOutputSamples samples, reading as many input samples as
        speedRatio (input samples per output sample) requires. Returns the
        number of input samples consumed. */
    int process (double speedRatio, const float* input, float* output, int numOutputSamples) noexcept
    {
        if (speedRatio == 1.0)
            return copy (input, output, numOutputSamples);

        Cursor cursor { input, output, 0, 0, position };

        if (speedRatio == 0.25)
            upByFour (cursor, numOutputSamples);
        else if (speedRatio == 4.0)
            downByFour (cursor, numOutputSamples);

        while (cursor.outputIndex < numOutputSamples)
            step (cursor, speedRatio);

        position = cursor.position;
        return cursor.numUsed;
    }

    /** The output at offset 0 of the curve through four samples, as the
        ratio-4 loops give it: y1 + 0 * (...), which is y1 itself when the
        four are tame, but for a y1 of -0, whose sign the rest decides. */
    static float atOffsetZero (float y0, float y1, float y2, float y3) noexcept
    {
        return Terms<float> (y0, y1, y2, y3).at (0.0f);
    }

    /** True when a ratio-4 process() would take whole groups of four input
        samples from the block's start (its read position is exactly 4.0). */
    bool readsWholeGroupsOfFour() const noexcept { return position == 4.0; }

    /** Where a ratio-4 process() of whole groups leaves the interpolator,
        given the block's last four input samples: they become the history,
        the position stays 4.0. For a caller that computes the outputs
        itself (readsWholeGroupsOfFour() must hold, and the block must hold
        a whole number of groups). */
    void tookGroupsOfFour (float y0, float y1, float y2, float y3) noexcept { setCurve ({ y0, y1, y2, y3 }, 0); }

    /** Where a ratio-1 process() (a copy) of these samples leaves the
        interpolator, for a caller that has written the copy itself: the
        samples pass through the history, the position stays. */
    void copied (const float* samples, int numSamples) noexcept
    {
        const int first = numSamples > historySize ? numSamples - historySize : 0;

        for (int i = first; i < numSamples; ++i)
            push (samples[i]);
    }

private:
    static constexpr int historySize = 4;

    struct Cursor
    {
        const float* input;
        float* output;
        int numUsed;
        int outputIndex;
        double position;
    };

    // One output sample of the general loop.
    void step (Cursor& c, double speedRatio) noexcept
    {
        while (c.position >= 1.0)
        {
            push (c.input[c.numUsed++]);
            c.position -= 1.0;
        }

        c.output[c.outputIndex++] = valueAtOffset ((float) c.position);
        c.position += speedRatio;
    }

    // Takes general steps until the position equals `aligned` (at most
    // maxSteps of them); true when it got there with output left to write.
    bool align (Cursor& c, double speedRatio, double aligned, int maxSteps, int numOutputSamples) noexcept
    {
        for (int n = 0; n < maxSteps && c.position != aligned && c.outputIndex < numOutputSamples; ++n)
            step (c, speedRatio);

        return c.position == aligned && c.outputIndex < numOutputSamples;
    }

    // The four history samples, oldest first, and their ring written back.
    struct Curve
    {
        float y0, y1, y2, y3;
    };

    Curve curve() const noexcept
    {
        const auto at = [this] (int k)
        {
            return history[(size_t) ((writeIndex + k) % historySize)];
        };
        return { at (0), at (1), at (2), at (3) };
    }

    void setCurve (const Curve& c, int numPushed) noexcept
    {
        writeIndex = (writeIndex + numPushed) % historySize;
        const float values[] { c.y0, c.y1, c.y2, c.y3 };

        for (int k = 0; k < historySize; ++k)
            history[(size_t) ((writeIndex + k) % historySize)] = values[k];
    }

    // The loops below evaluate the curve in another schedule than the general
    // loop (each term once per input sample, several outputs at a time). They
    // only run over tame samples (see Exactness.h): with every sample of a
    // curve at most 1e30 in magnitude no term can overflow (each stays below
    // 20e30), and any other block is left to the general loop.

    // Ratio 0.25 from a position of exactly 1.0: the general loop then pushes
    // one input sample (position 0.0) and writes four outputs at the offsets
    // 0, 0.25, 0.5 and 0.75, all exact in double, after which the position is
    // exactly 1.0 again. This loop does the same for every whole group of
    // four outputs, keeping the history in registers; the tail, and any
    // position off that grid, is left to the general loop.
    void upByFour (Cursor& c, int numOutputSamples) noexcept
    {
        if (! align (c, 0.25, 1.0, 4, numOutputSamples))
            return;

        const int groups = (numOutputSamples - c.outputIndex) / 4;
        auto h = curve();
        const float* in = c.input + c.numUsed;
        float* out = c.output + c.outputIndex;

        // y0 leaves the history with the first push.
        if (! (isTame (h.y1) && isTame (h.y2) && isTame (h.y3) && allTame (in, groups)))
            return;

        // The first groups reach back into the history; the rest read input
        // only, eight groups at a time where the CPU has AVX, then four at a
        // time: lane k of each vector belongs to group g + k, so one vector
        // per offset holds the outputs of that offset, which a transpose
        // turns into groups of four outputs.
        const auto oneGroup = [&] (int g)
        {
            h = { h.y1, h.y2, h.y3, in[g] };
            const Terms<float> t (h.y0, h.y1, h.y2, h.y3);
            out[4 * g + 0] = t.at (0.0f);
            out[4 * g + 1] = t.at (0.25f);
            out[4 * g + 2] = t.at (0.5f);
            out[4 * g + 3] = t.at (0.75f);
        };

        int g = 0;

        for (; g < groups && g < historySize - 1; ++g)
            oneGroup (g);

        const int firstVectorGroup = g;

        if (auto wide = InterpolatorKernels::upByFour(); wide != nullptr && g == historySize - 1)
            g = wide (in, out, g, groups);

        g = upByFourInFours (in, out, g, groups);

        if (g > firstVectorGroup)
            h = { in[g - 4], in[g - 3], in[g - 2], in[g - 1] };

        for (; g < groups; ++g)
            oneGroup (g);

        setCurve (h, groups);
        c.numUsed += groups;
        c.outputIndex += 4 * groups;
        c.position = 1.0;
    }

    // Groups g and on of upByFour, four at a time, while four whole groups
    // remain; each group reads its three input samples before it, so g is at
    // least 3. Returns the first group left over.
    static int upByFourInFours (const float* in, float* out, int g, int groups) noexcept
    {
        using Simd::Float4;

#pragma GCC unroll 2
        for (; g + 4 <= groups; g += 4)
        {
            const Terms<Float4> t (Float4::load (in + g - 3), Float4::load (in + g - 2), Float4::load (in + g - 1),
                                   Float4::load (in + g));
            auto o0 = t.at (Float4::broadcast (0.0f));
            auto o1 = t.at (Float4::broadcast (0.25f));
            auto o2 = t.at (Float4::broadcast (0.5f));
            auto o3 = t.at (Float4::broadcast (0.75f));
            Simd::transpose (o0, o1, o2, o3);
            o0.store (out + 4 * g);
            o1.store (out + 4 * g + 4);
            o2.store (out + 4 * g + 8);
            o3.store (out + 4 * g + 12);
        }

        return g;
    }

    // Ratio 4 from a position of exactly 4.0: the general loop then pushes
    // four input samples (position 0.0) and writes one output at offset 0,
    // after which the position is exactly 4.0 again. The history then holds
    // just those four samples, so each output is the curve through four
    // consecutive input samples.
    void downByFour (Cursor& c, int numOutputSamples) noexcept
    {
        if (! align (c, 4.0, 4.0, 2, numOutputSamples))
            return;

        const int count = numOutputSamples - c.outputIndex;
        const float* in = c.input + c.numUsed;
        float* out = c.output + c.outputIndex;

        // Four outputs at a time: the transpose turns four curves (rows of
        // four input samples) into one vector per curve point. The inputs
        // are checked as they are loaded; if any is not tame, the outputs
        // written here are left for the general loop to write again, which
        // needs the input intact: when output and input overlap, the check
        // comes first.
        if (! (out + count <= in || in + 4 * count <= out) && ! allTame (in, 4 * count))
            return;

        Simd::BeyondLimit beyond (tameLimitBits());
        bool tame = true;
        int i = 0;

        if (auto wide = InterpolatorKernels::downByFour())
            i = wide (in, out, i, count, &tame);

        for (; i + 4 <= count; i += 4)
        {
            using Simd::Float4;
            auto y0 = Float4::load (in + 4 * i);
            auto y1 = Float4::load (in + 4 * i + 4);
            auto y2 = Float4::load (in + 4 * i + 8);
            auto y3 = Float4::load (in + 4 * i + 12);
            beyond.check (y0);
            beyond.check (y1);
            beyond.check (y2);
            beyond.check (y3);
            Simd::transpose (y0, y1, y2, y3);
            Terms<Float4> (y0, y1, y2, y3).at (Float4::broadcast (0.0f)).store (out + i);
        }

        if (! tame || beyond.any() || ! allTame (in + 4 * i, 4 * (count - i)))
            return;

        for (; i < count; ++i)
            out[i] = Terms<float> (in[4 * i], in[4 * i + 1], in[4 * i + 2], in[4 * i + 3]).at (0.0f);

        const float* last = in + 4 * (count - 1);
        setCurve ({ last[0], last[1], last[2], last[3] }, 4 * count);
        c.numUsed += 4 * count;
        c.outputIndex += count;
        c.position = 4.0;
    }

    // The curve's polynomial terms, grouped exactly as valueAtOffset groups
    // them: each term is computed once, with the same operations. Value is
    // float, or Simd::Float4 for four curves at once (the same operations in
    // each lane).
    template <typename Value>
    struct Terms
    {
        static Value constant (float x) noexcept
        {
            if constexpr (std::is_same_v<Value, float>)
                return x;
            else
                return Value::broadcast (x);
        }

        Terms (Value y0, Value y1In, Value y2, Value y3) noexcept
        {
            const auto halfY0 = constant (0.5f) * y0;
            const auto halfY3 = constant (0.5f) * y3;
            y1 = y1In;
            a = constant (0.5f) * y2 - halfY0;
            b = (y0 + constant (2.0f) * y2) - (halfY3 + constant (2.5f) * y1In);
            c = (halfY3 + constant (1.5f) * y1In) - (halfY0 + constant (1.5f) * y2);
        }

        Value at (Value offset) const noexcept { return y1 + offset * (a + (offset * (b + (offset * c)))); }

        Value y1, a, b, c;
    };

    int copy (const float* input, float* output, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            output[i] = input[i];

        copied (input, numSamples);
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
        const auto y0 = history[(size_t) index];
        if (++index == historySize)
            index = 0;
        const auto y1 = history[(size_t) index];
        if (++index == historySize)
            index = 0;
        const auto y2 = history[(size_t) index];
        if (++index == historySize)
            index = 0;
        const auto y3 = history[(size_t) index];

        const auto halfY0 = 0.5f * y0;
        const auto halfY3 = 0.5f * y3;

        return y1
            + offset
            * ((0.5f * y2 - halfY0)
               + (offset
                  * (((y0 + 2.0f * y2) - (halfY3 + 2.5f * y1))
                     + (offset * ((halfY3 + 1.5f * y1) - (halfY0 + 1.5f * y2))))));
    }

    std::array<float, historySize> history {};
    double position = 1.0;
    int writeIndex = 0;
};
} // namespace DSP
