/*
 * Holds copy, add, mix, invert and softClip to exact results on JUCE float buffers, down to the
 * sign of zero, along with the shape they leave behind and the flag that hasBeenCleared reports.
 * Noise comes from fixed seeds, with infinities, NaNs or zeros planted by hand where a case needs
 * them, and the expected samples are recomputed here with plain scalar arithmetic. Helpers that
 * work in place overwrite their input, so a copy is taken before such a call and compared
 * afterwards. The tests share no mutable state and can run in any order.
 */
#include <dsp/Buffers.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <TestHelpers.h>

namespace
{
using Buffer = juce::AudioBuffer<float>;
using DSP::Buffers::softClipSample;

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();

using TestHelpers::sameBits;

// Fixes the range at [-2, 2), so the noise goes beyond full scale but stays inside the -3 to 3
// span where the soft clipper still follows its curve.
Buffer randomBuffer (int channels, int samples, unsigned seed)
{
    return TestHelpers::randomBuffer (channels, samples, seed, 2.0f);
}

// AudioBuffer::applyGain applied to one sample.
float gained (float x, float gain)
{
    if (gain == 1.0f)
        return x;
    // Multiplying would not do here: infinity * 0 is NaN, and a negative sample * 0 is -0.0, which
    // sameBits tells apart from 0.0.
    if (gain == 0.0f)
        return 0.0f;
    return x * gain;
}
} // namespace

TEST (Buffers, CopyTakesShapeAndSamples)
{
    const auto source = randomBuffer (2, 512, 1);
    Buffer destination;
    DSP::Buffers::copy (source, destination);

    ASSERT_EQ (destination.getNumChannels(), 2);
    ASSERT_EQ (destination.getNumSamples(), 512);
    EXPECT_FALSE (destination.hasBeenCleared());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (sameBits (destination.getSample (c, i), source.getSample (c, i)));

    // Into a destination of another shape (larger, then smaller): the old
    // content never shows through.
    Buffer other (3, 700);
    other.clear();
    // 99 lies outside the noise range, so a leftover sample cannot pass for a copied one.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 700; ++i)
            other.setSample (c, i, 99.0f);

    const auto small = randomBuffer (1, 17, 2);
    DSP::Buffers::copy (small, other);
    ASSERT_EQ (other.getNumChannels(), 1);
    ASSERT_EQ (other.getNumSamples(), 17);
    for (int i = 0; i < 17; ++i)
        ASSERT_TRUE (sameBits (other.getSample (0, i), small.getSample (0, i)));

    // Growing again from 1 x 17 to 2 x 512 covers a destination whose last shape was too small for
    // the source.
    DSP::Buffers::copy (source, other);
    ASSERT_EQ (other.getNumChannels(), 2);
    ASSERT_EQ (other.getNumSamples(), 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (sameBits (other.getSample (c, i), source.getSample (c, i)));
}

TEST (Buffers, CopyOfClearedSourceIsZerosWithFlagFalse)
{
    Buffer source (2, 64);
    source.clear();
    ASSERT_TRUE (source.hasBeenCleared());

    // Starts from noise, so the zeros checked below must really have been written. A destination
    // that merely took over the source's flag would fail.
    auto destination = randomBuffer (2, 64, 3);
    DSP::Buffers::copy (source, destination);
    EXPECT_FALSE (destination.hasBeenCleared());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE (sameBits (destination.getSample (c, i), 0.0f));

    // Zero channels: the destination ends with zero channels, its flag untouched.
    Buffer none;
    Buffer target (1, 4);
    // Raises the flag first; otherwise an untouched flag could not be told from one that was set
    // to false.
    target.clear();
    DSP::Buffers::copy (none, target);
    EXPECT_EQ (target.getNumChannels(), 0);
    EXPECT_TRUE (target.hasBeenCleared());
}

TEST (Buffers, AddSumsOverDestinationShape)
{
    auto destination = randomBuffer (2, 33, 4);
    // add overwrites its first argument, so the left-hand terms of the expected sums are kept
    // here.
    const auto before = destination;
    const auto source = randomBuffer (3, 40, 5); // larger than the destination
    DSP::Buffers::add (destination, source);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 33; ++i)
            ASSERT_TRUE (sameBits (destination.getSample (c, i), source.getSample (c, i) + before.getSample (c, i)));
}

TEST (Buffers, MixGainsFollowApplyGainSemantics)
{
    // 0 and 1 take the special branches of gained, the others its multiplication. The nested loops
    // pair them in all 36 ways, so each branch on one input meets each branch on the other.
    const float gains[] = { 0.0f, 1.0f, 0.5f, -1.0f, 0.3f, 2.5f };

    auto a = randomBuffer (2, 37, 6);
    auto b = randomBuffer (2, 37, 7);

    // Non-finite samples in a and b: a gain of exactly 0 must still give zeros.
    a.setSample (0, 3, infinity);
    a.setSample (1, 5, quietNaN);
    a.setSample (0, 9, -infinity);
    b.setSample (1, 11, quietNaN);
    b.setSample (0, 13, infinity);

    for (const auto gainA : gains)
    {
        for (const auto gainB : gains)
        {
            SCOPED_TRACE (testing::Message() << "gainA " << gainA << " gainB " << gainB);
            Buffer out;
            DSP::Buffers::mix (a, b, gainA, gainB, out);
            ASSERT_EQ (out.getNumChannels(), 2);
            ASSERT_EQ (out.getNumSamples(), 37);
            EXPECT_FALSE (out.hasBeenCleared());

            for (int c = 0; c < 2; ++c)
            {
                for (int i = 0; i < 37; ++i)
                {
                    const auto expected = gained (b.getSample (c, i), gainB) + gained (a.getSample (c, i), gainA);
                    const auto actual = out.getSample (c, i);

                    // NaN results are only checked for being NaN, since their sign and payload
                    // bits are not fixed by the arithmetic. For instance, channel 1 sample 5 is
                    // NaN whenever gainA is not 0.
                    if (std::isnan (expected))
                    {
                        ASSERT_TRUE (std::isnan (actual)) << c << "," << i;
                    }
                    else
                    {
                        ASSERT_TRUE (sameBits (actual, expected))
                            << c << "," << i << ": " << actual << " vs " << expected;
                    }
                }
            }
        }
    }

    // Gain exactly 0 on a: out is exactly b times gainB, the infinities and NaN of a gone.
    Buffer out;
    DSP::Buffers::mix (a, b, 0.0f, 0.75f, out);
    EXPECT_TRUE (sameBits (out.getSample (0, 3), b.getSample (0, 3) * 0.75f));
    EXPECT_TRUE (sameBits (out.getSample (1, 5), b.getSample (1, 5) * 0.75f));
}

TEST (Buffers, MixIntoEitherInput)
{
    const auto a = randomBuffer (2, 50, 8);
    const auto b = randomBuffer (2, 50, 9);

    // The output starts as a copy of one input, so a and b stay intact for the expected values.
    auto outA = a;
    DSP::Buffers::mix (outA, b, 1.0f, 1.0f, outA);
    auto outB = b;
    DSP::Buffers::mix (a, outB, 0.25f, -3.0f, outB);

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 50; ++i)
        {
            ASSERT_TRUE (sameBits (outA.getSample (c, i), a.getSample (c, i) + b.getSample (c, i)));
            ASSERT_TRUE (sameBits (outB.getSample (c, i), b.getSample (c, i) * -3.0f + a.getSample (c, i) * 0.25f));
        }
    }

    // out = b when b is larger than a: out takes a's shape and the mixed samples.
    auto bigB = randomBuffer (3, 64, 10);
    // The call below reshapes bigB from 3 x 64 to 2 x 50 while it is also an input. Its old
    // samples have to survive that reshaping, and this copy shows whether they did.
    const auto bigBefore = bigB;
    DSP::Buffers::mix (a, bigB, 1.0f, 0.5f, bigB);
    ASSERT_EQ (bigB.getNumChannels(), 2);
    ASSERT_EQ (bigB.getNumSamples(), 50);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE (sameBits (bigB.getSample (c, i), bigBefore.getSample (c, i) * 0.5f + a.getSample (c, i)));
}

TEST (Buffers, InvertNegatesZeroAndRestoresOnSecondPass)
{
    auto buffer = randomBuffer (2, 20, 11);
    buffer.setSample (0, 0, 0.0f);
    buffer.setSample (1, 7, infinity);
    const auto original = buffer;

    DSP::Buffers::invert (buffer);
    // 0.0f and -0.0f compare equal, so only the sign bit shows that zero was negated too.
    EXPECT_TRUE (std::signbit (buffer.getSample (0, 0)));
    EXPECT_EQ (buffer.getSample (1, 7), -infinity);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE (sameBits (buffer.getSample (c, i), original.getSample (c, i) * -1.0f));

    DSP::Buffers::invert (buffer);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE (sameBits (buffer.getSample (c, i), original.getSample (c, i)));
}

TEST (Buffers, SoftClipSampleTable)
{
    const double nand = std::numeric_limits<double>::quiet_NaN();
    const double infd = std::numeric_limits<double>::infinity();

    struct Case
    {
        double x;
        double expected;
    };
    // Inside the limits the curve is x(x² + 27) / (9x² + 27): 1 gives 28/36, 2 gives 62/63, and 3
    // gives 108/108 = 1, so it meets the limit without a step. The infinities must be caught by
    // the range check, as the formula would turn them into infinity / infinity, which is NaN.
    const Case cases[] = {
        { -3.0, -1.0 },         { 3.0, 1.0 },    { 1.0, 28.0 / 36.0 }, { 2.0, 62.0 / 63.0 },
        { -1.0, -28.0 / 36.0 }, { 0.0, 0.0 },    { -3.0000001, -1.0 }, { 3.0000001, 1.0 },
        { -1.0e30, -1.0 },      { 1.0e30, 1.0 }, { infd, 1.0 },        { -infd, -1.0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (softClipSample (c.x), c.expected) << c.x;

    // Kept out of the table because NaN never compares equal, not even to itself.
    EXPECT_TRUE (std::isnan (softClipSample (nand)));

    // Inside the knee: the formula with its grouping, in double precision.
    for (double x = -2.9; x < 3.0; x += 0.37)
        EXPECT_EQ (softClipSample (x), ((x * x) + 27.0) * x / (((x * 9.0) * x) + 27.0)) << x;
}

TEST (Buffers, SoftClipRoundsEachSampleToFloat)
{
    auto buffer = randomBuffer (2, 100, 12);
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (0, 1, 2.0f);
    buffer.setSample (1, 0, quietNaN);
    buffer.setSample (1, 1, -infinity);
    buffer.setSample (1, 2, 5.0f);
    const auto original = buffer;

    DSP::Buffers::softClip (buffer);

    EXPECT_EQ (buffer.getSample (0, 0), (float) (28.0 / 36.0));
    EXPECT_EQ (buffer.getSample (0, 1), (float) (62.0 / 63.0));
    EXPECT_TRUE (std::isnan (buffer.getSample (1, 0)));
    EXPECT_EQ (buffer.getSample (1, 1), -1.0f);
    EXPECT_EQ (buffer.getSample (1, 2), 1.0f);

    for (int c = 0; c < 2; ++c)
    {
        // Skips the columns that hold hand-set samples.
        for (int i = 3; i < 100; ++i)
        {
            const auto x = (double) original.getSample (c, i);
            // The grouping differs from the one in the table test, yet the bits agree: x comes
            // from a float with 24 significant bits, so 9x² needs at most 52 and is exact in
            // double either way.
            const double clipped = x < -3.0 ? -1.0 : x > 3.0 ? 1.0 : x * (x * x + 27.0) / (x * x * 9.0 + 27.0);
            ASSERT_TRUE (sameBits (buffer.getSample (c, i), (float) clipped)) << c << "," << i;
        }
    }
}

TEST (Buffers, EveryWriterLeavesClearedFlagFalse)
{
    // Length 0 leaves no sample to write, and the flag must still drop.
    for (const int length : { 0, 8 })
    {
        SCOPED_TRACE (length);
        // Every call gets a freshly flagged destination, so no writer benefits from the flag an
        // earlier one lowered. A flag left up would matter: JUCE treats such a buffer as silent
        // and skips work on it, clear() included.
        auto cleared = [length]
        {
            Buffer b (2, length);
            b.clear();
            return b;
        };

        const auto source = cleared();

        auto d = cleared();
        DSP::Buffers::copy (source, d);
        EXPECT_FALSE (d.hasBeenCleared()) << "copy";

        d = cleared();
        DSP::Buffers::add (d, source);
        EXPECT_FALSE (d.hasBeenCleared()) << "add";

        d = cleared();
        // Both gains are 0, so the result is silence, but it still counts as written.
        DSP::Buffers::mix (source, source, 0.0f, 0.0f, d);
        EXPECT_FALSE (d.hasBeenCleared()) << "mix";

        d = cleared();
        DSP::Buffers::mix (d, source, 1.0f, 1.0f, d);
        EXPECT_FALSE (d.hasBeenCleared()) << "mix into a";

        d = cleared();
        DSP::Buffers::invert (d);
        EXPECT_FALSE (d.hasBeenCleared()) << "invert";

        d = cleared();
        DSP::Buffers::softClip (d);
        EXPECT_FALSE (d.hasBeenCleared()) << "softClip";
    }
}
