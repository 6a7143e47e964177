#include <dsp/CatmullRomInterpolator.h>

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>
#include <TestHelpers.h>

namespace
{
using TestHelpers::sameBits;

// Input samples needed to produce `outputs` samples at `ratio` from read
// position `position`, and the position afterwards: the read-position walk of
// a Catmull-Rom interpolator.
struct Walk
{
    int consumed = 0;
    double position = 1.0;
};

Walk walk (Walk w, double ratio, int outputs)
{
    for (int i = 0; i < outputs; ++i)
    {
        while (w.position >= 1.0)
        {
            ++w.consumed;
            w.position -= 1.0;
        }
        w.position += ratio;
    }
    return w;
}

std::vector<float> randomSamples (std::mt19937& rng, size_t count)
{
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v (count);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST (CatmullRomInterpolator, BitIdenticalToJuceAtFractionalAndWholeRatios)
{
    for (const double ratio : { 0.25, 4.0 })
    {
        SCOPED_TRACE (ratio);
        std::mt19937 rng (42);
        std::uniform_int_distribution<int> lengths (1, 300);

        DSP::CatmullRomInterpolator ours;
        juce::CatmullRomInterpolator theirs;
        Walk w;

        for (int block = 0; block < 200; ++block)
        {
            if (block == 120)
            {
                ours.reset();
                theirs.reset();
                w = {};
            }

            const int outputs = lengths (rng);
            const auto next = walk (w, ratio, outputs);
            const auto needed = (size_t) (next.consumed - w.consumed);
            w = next;

            auto input = randomSamples (rng, needed);
            input.push_back (quietNaN); // guard: must never be read

            std::vector<float> a ((size_t) outputs), b ((size_t) outputs);
            const auto usedOurs = ours.process (ratio, input.data(), a.data(), outputs);
            const auto usedTheirs = theirs.process (ratio, input.data(), b.data(), outputs);
            ASSERT_EQ (usedOurs, usedTheirs);
            ASSERT_EQ ((size_t) usedOurs, needed);

            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_TRUE (sameBits (a[i], b[i])) << "block " << block << " sample " << i;
        }
    }
}

TEST (CatmullRomInterpolator, UnitRatioCopiesAndCarriesHistory)
{
    // Blocks at 0.25 or 4 around a block at exactly 1.0, which must be an exact
    // copy, push its samples into the history and leave the read position alone.
    struct Scenario
    {
        double before;
        int beforeOutputs;
        int copyLength;
        double after;
        int afterOutputs;
    };
    const Scenario scenarios[] = {
        { 0.25, 64, 37, 0.25, 50 }, { 0.25, 7, 2, 0.25, 30 }, // copy shorter than the history
        { 0.25, 10, 0, 0.25, 9 },                             // empty copy
        { 4.0, 13, 41, 4.0, 25 },   { 4.0, 5, 3, 0.25, 40 },
        { 0.25, 0, 16, 4.0, 11 }, // copy first, from a fresh interpolator
    };

    std::mt19937 rng (7);

    for (const auto& s : scenarios)
    {
        SCOPED_TRACE (testing::Message() << s.before << " " << s.beforeOutputs << " " << s.copyLength << " " << s.after
                                         << " " << s.afterOutputs);
        DSP::CatmullRomInterpolator ours;
        std::vector<float> stream; // every input sample consumed, in order

        // 1. the first block
        const auto w1 = walk ({}, s.before, s.beforeOutputs);
        auto in1 = randomSamples (rng, (size_t) w1.consumed);
        std::vector<float> out1 ((size_t) s.beforeOutputs);
        ours.process (s.before, in1.data(), out1.data(), s.beforeOutputs);
        stream.insert (stream.end(), in1.begin(), in1.end());

        // 2. the copy at exactly 1.0, with a NaN guard past its end
        auto in2 = randomSamples (rng, (size_t) s.copyLength);
        in2.push_back (quietNaN);
        std::vector<float> out2 ((size_t) s.copyLength + 1, 123.0f);
        EXPECT_EQ (ours.process (1.0, in2.data(), out2.data(), s.copyLength), s.copyLength);
        for (int i = 0; i < s.copyLength; ++i)
            ASSERT_TRUE (sameBits (out2[(size_t) i], in2[(size_t) i])) << i;
        EXPECT_EQ (out2.back(), 123.0f);
        stream.insert (stream.end(), in2.begin(), in2.end() - 1);

        // 3. the next block, compared with a JUCE interpolator given the same
        // last four samples and the read position left by the first block.
        const auto w3 = walk ({ 0, w1.position }, s.after, s.afterOutputs);
        auto in3 = randomSamples (rng, (size_t) w3.consumed);
        in3.push_back (quietNaN);
        std::vector<float> out3 ((size_t) s.afterOutputs);
        ours.process (s.after, in3.data(), out3.data(), s.afterOutputs);

        std::vector<float> history (4, 0.0f);
        history.insert (history.end(), stream.begin(), stream.end());
        const float* last4 = history.data() + history.size() - 4;

        juce::CatmullRomInterpolator reference;
        float scratch[4];
        reference.process (1.0, last4, scratch, 3);             // pushes three, position stays 1
        reference.process (w1.position, last4 + 3, scratch, 1); // pushes the fourth, position = w1.position

        std::vector<float> expected ((size_t) s.afterOutputs);
        reference.process (s.after, in3.data(), expected.data(), s.afterOutputs);

        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_TRUE (sameBits (out3[i], expected[i])) << "sample " << i << ": " << out3[i] << " vs " << expected[i];
    }
}

TEST (CatmullRomInterpolator, NeverReadsPastItsInputAcrossRatioSwitches)
{
    // The oversampler's pattern: up at 0.25 / down at 4 with HQ on, both at 1.0
    // with it off, switched back and forth without a reset. Every input ends
    // in NaN guards; a read of one would poison the output from then on.
    DSP::CatmullRomInterpolator up, down;
    std::mt19937 rng (3);
    std::uniform_int_distribution<int> lengths (1, 200);

    for (int block = 0; block < 60; ++block)
    {
        const int factor = (block / 3) % 2 == 0 ? 4 : 1;
        const int n = lengths (rng);

        auto host = randomSamples (rng, (size_t) n);
        host.insert (host.end(), 8, quietNaN);
        std::vector<float> work ((size_t) (n * factor) + 8, quietNaN);

        up.process (1.0 / factor, host.data(), work.data(), n * factor);
        std::vector<float> out ((size_t) n);
        down.process ((double) factor, work.data(), out.data(), n);

        for (int i = 0; i < n * factor; ++i)
            ASSERT_TRUE (std::isfinite (work[(size_t) i])) << "block " << block << " work " << i;
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE (std::isfinite (out[(size_t) i])) << "block " << block << " out " << i;
    }
}
