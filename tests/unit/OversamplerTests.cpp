/*
 * Checks how DSP::Oversampler picks its ratios, raises its changed flag, and carries audio from a
 * host buffer up into a work buffer and back down in place. Most tests drive it through Rig, which
 * runs setup, lowers the flag as its reader, then lends both buffers and calls upsample before
 * downsample. The interpolators keep history between blocks, so several tests play earlier audio
 * first and compare the next block bit for bit with that of a new oversampler.
 */
#include <dsp/Oversampler.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <TestHelpers.h>

namespace
{
using Buffer = juce::AudioBuffer<float>;

using TestHelpers::randomBuffer;
using TestHelpers::sameBits;

// Drives an oversampler the way the processor does.
struct Rig
{
    DSP::Oversampler oversampler;
    // Starts empty and is lent by pointer; upsample gives it the host's channel count and the
    // host's length times the factor.
    Buffer work;
    // Rate read at the last change; a setup that changes nothing leaves it as it was.
    double collectedRate = 0.0;
    int collections = 0;

    // The reader lowers the flag, so a repeated setup is not counted again. At 44100 and factor 4
    // this collects 176400 once; the same call again adds nothing.
    void factorStep (double rate, int factor)
    {
        oversampler.setup (rate, factor);
        if (oversampler.changed)
        {
            oversampler.changed = false;
            collectedRate = oversampler.oversampledRate;
            ++collections;
        }
    }

    void run (Buffer& host, bool touchWork = false)
    {
        // Both pointers must be set before upsample. They are set on each run because callers pass
        // a different host buffer from block to block.
        oversampler.hostBuffer = &host;
        oversampler.workBuffer = &work;
        oversampler.upsample();
        if (touchWork)
            work.applyGain (0.5f);
        oversampler.downsample();
    }
};
} // namespace

TEST (Oversampler, FactorTable)
{
    struct Row
    {
        int factor;
        double up;
        double down;
    };
    // The factors are powers of two, so the ratios are exact in a double (1/32 is 0.03125) and can
    // be compared with plain equality.
    const Row rows[] = { { 1, 1.0, 1.0 },   { 2, 0.5, 2.0 },      { 4, 0.25, 4.0 },
                         { 8, 0.125, 8.0 }, { 16, 0.0625, 16.0 }, { 32, 0.03125, 32.0 } };

    for (const auto& row : rows)
    {
        DSP::Oversampler o;
        o.setup (44100.0, row.factor);
        EXPECT_EQ (o.factor, row.factor);
        EXPECT_EQ (o.upRatio, row.up);
        EXPECT_EQ (o.downRatio, row.down);
        EXPECT_EQ (o.oversampledRate, 44100.0 * row.factor);
        EXPECT_TRUE (o.changed);
    }

    // Outside the table: stored, rate computed, ratios kept.
    DSP::Oversampler o;
    // The valid factor 4 comes first so that the ratios hold known values, 0.25 and 4.0, which the
    // setup at 3 must then leave alone.
    o.setup (1000.0, 4);
    o.setup (1000.0, 3);
    EXPECT_EQ (o.factor, 3);
    EXPECT_EQ (o.oversampledRate, 3000.0);
    EXPECT_EQ (o.upRatio, 0.25);
    EXPECT_EQ (o.downRatio, 4.0);
}

TEST (Oversampler, SetupRaisesChangedOnlyOnADifference)
{
    DSP::Oversampler o;
    EXPECT_TRUE (o.changed);
    // The factor starts at 0, outside the table, while the request starts at 1. The setup below
    // must therefore bring the factor to 1 although it asks for what is already requested.
    EXPECT_EQ (o.factor, 0);
    EXPECT_EQ (o.requestedFactor, 1);

    o.setup (44100.0, 1); // first setup always applies a factor
    EXPECT_TRUE (o.changed);
    EXPECT_EQ (o.factor, 1);
    // Lowered by hand between steps, so that the next expectation sees only what the next setup
    // did.
    o.changed = false;

    o.setup (44100.0, 1);
    EXPECT_FALSE (o.changed) << "same rate and factor";

    o.setup (48000.0, 1);
    EXPECT_TRUE (o.changed) << "new rate";
    EXPECT_EQ (o.oversampledRate, 48000.0);
    o.changed = false;

    o.setup (48000.0, 4);
    EXPECT_TRUE (o.changed) << "new factor";
    EXPECT_EQ (o.oversampledRate, 192000.0);
    o.changed = false;

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // NaN compares unequal to itself, so a held NaN rate counts as new on the next setup too, even
    // with the same arguments.
    o.setup (nan, 4);
    EXPECT_TRUE (o.changed) << "NaN rate";
    EXPECT_TRUE (std::isnan (o.oversampledRate));
    o.changed = false;
    o.setup (nan, 4);
    EXPECT_TRUE (o.changed) << "NaN never equals the rate held";
    o.changed = false;

    // A real rate also differs from the held NaN, which lets the oversampler recover: 44100 * 4 =
    // 176400.
    o.setup (44100.0, 4);
    EXPECT_TRUE (o.changed);
    EXPECT_EQ (o.oversampledRate, 176400.0);
}

TEST (Oversampler, HqOffIsExactIdentity)
{
    Rig rig;
    rig.factorStep (44100.0, 1);

    // One rig takes lengths that shrink and grow, so the work buffer must follow the current block
    // and show nothing of a longer one before it.
    for (const int length : { 512, 17, 1, 300 })
    {
        auto host = randomBuffer (2, length, (unsigned) length);
        // Kept as a separate copy because downsample writes over the host buffer.
        const auto original = host;

        // The steps of Rig::run written out, so the work buffer can be checked between the two
        // directions.
        rig.oversampler.hostBuffer = &host;
        rig.oversampler.workBuffer = &rig.work;
        rig.oversampler.upsample();
        ASSERT_EQ (rig.work.getNumChannels(), 2);
        ASSERT_EQ (rig.work.getNumSamples(), length);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_TRUE (sameBits (rig.work.getSample (c, i), original.getSample (c, i)));

        rig.oversampler.downsample();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_TRUE (sameBits (host.getSample (c, i), original.getSample (c, i)));
    }
}

TEST (Oversampler, HqOnShapesAndRate)
{
    Rig rig;
    rig.factorStep (44100.0, 4);
    EXPECT_EQ (rig.collectedRate, 176400.0);

    auto host = randomBuffer (2, 512, 1);
    rig.run (host);
    EXPECT_EQ (rig.work.getNumChannels(), 2);
    // 512 host samples times 4. The interpolators below are one per channel in each direction.
    EXPECT_EQ (rig.work.getNumSamples(), 2048);
    EXPECT_EQ (rig.oversampler.upInterpolators.size(), 2);
    EXPECT_EQ (rig.oversampler.downInterpolators.size(), 2);

    // Up then down at 4: each output sample is one of the work samples that
    // the up direction interpolated, so a constant settles to itself.
    Buffer constant (2, 512);
    // The first run still mixes in history from the random block. After it the history holds only
    // the constant, so just the second run's output is compared.
    for (int run = 0; run < 2; ++run)
    {
        // Filled again for each run, since the run before wrote its output here.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                constant.setSample (c, i, 0.375f);
        rig.run (constant);
    }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (constant.getSample (c, i), 0.375f);
}

TEST (Oversampler, ResetReturnsInterpolatorsToInitialState)
{
    // Two rigs fed differently, then both reset: they must continue alike.
    Rig a, b;
    a.factorStep (44100.0, 4);
    b.factorStep (44100.0, 4);

    // Different seeds leave the two rigs with different histories, which reset has to wipe out.
    auto x = randomBuffer (2, 100, 1);
    auto y = randomBuffer (2, 100, 2);
    a.run (x);
    b.run (y);

    a.oversampler.reset();
    b.oversampler.reset();

    auto inA = randomBuffer (2, 64, 3);
    auto inB = inA;
    a.run (inA);
    b.run (inB);

    // And like a fresh rig.
    Rig fresh;
    fresh.factorStep (44100.0, 4);
    // Seed 3 again gives the input inA started with; inA itself now holds output and cannot be
    // copied.
    auto inFresh = randomBuffer (2, 64, 3);
    fresh.run (inFresh);

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 64; ++i)
        {
            ASSERT_TRUE (sameBits (inA.getSample (c, i), inB.getSample (c, i)));
            ASSERT_TRUE (sameBits (inA.getSample (c, i), inFresh.getSample (c, i)));
        }
    }
}

// A new channel count must replace the interpolators of both directions. If the old ones stayed,
// the first mono samples would still be shaped by the stereo block.
TEST (Oversampler, MonoAfterStereoRebuildsInterpolators)
{
    Rig rig, fresh;
    rig.factorStep (44100.0, 4);
    fresh.factorStep (44100.0, 4);

    auto stereo = randomBuffer (2, 128, 5);
    rig.run (stereo);
    const auto* oldUp = rig.oversampler.upInterpolators[0];
    ASSERT_NE (oldUp, nullptr);

    auto mono = randomBuffer (1, 128, 6);
    // Copied before the run, because each run overwrites its input.
    auto monoFresh = mono;
    rig.run (mono);
    fresh.run (monoFresh);

    EXPECT_EQ (rig.oversampler.upInterpolators.size(), 1);
    EXPECT_EQ (rig.oversampler.downInterpolators.size(), 1);
    EXPECT_EQ (rig.work.getNumChannels(), 1);
    EXPECT_EQ (rig.work.getNumSamples(), 512);

    // A fresh history: the same output as a new oversampler's.
    for (int i = 0; i < 128; ++i)
        ASSERT_TRUE (sameBits (mono.getSample (0, i), monoFresh.getSample (0, i))) << i;
}

TEST (Oversampler, HqSwitchWithoutReset)
{
    // Switching the factor mid-stream: collected once, interpolators kept.
    Rig rig;
    rig.factorStep (44100.0, 4);
    ASSERT_EQ (rig.collections, 1);

    auto first = randomBuffer (2, 64, 7);
    rig.run (first);
    // Remembered to show that the same object, not an equal new one, survives the switch to factor
    // 1.
    const auto* up0 = rig.oversampler.upInterpolators[0];

    rig.factorStep (44100.0, 1);
    EXPECT_EQ (rig.collections, 2);
    EXPECT_EQ (rig.collectedRate, 44100.0);
    rig.factorStep (44100.0, 1);
    EXPECT_EQ (rig.collections, 2);

    auto off = randomBuffer (2, 64, 8);
    const auto offOriginal = off;
    rig.run (off);
    EXPECT_EQ (rig.oversampler.upInterpolators[0], up0);
    EXPECT_EQ (rig.work.getNumSamples(), 64);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE (sameBits (off.getSample (c, i), offOriginal.getSample (c, i)));

    rig.factorStep (44100.0, 4);
    EXPECT_EQ (rig.collections, 3);
    EXPECT_EQ (rig.collectedRate, 176400.0);

    // Back at 4 the history holds the samples of the HQ-off block, so the
    // result differs from a reset oversampler's.
    auto on = randomBuffer (2, 64, 9);
    auto onReset = on;
    rig.run (on);
    Rig fresh;
    fresh.factorStep (44100.0, 4);
    fresh.run (onReset);
    EXPECT_EQ (rig.work.getNumSamples(), 256);
    bool differs = false;
    // The history reaches only a few samples into a block, so a difference must show near the
    // start; one differing sample is enough.
    for (int i = 0; i < 8; ++i)
        differs |= ! sameBits (on.getSample (0, i), onReset.getSample (0, i));
    EXPECT_TRUE (differs);
}

TEST (Oversampler, DownDirectionKeepsTheSameWorkSamplesFromTheFirstBlock)
{
    // At factor 4 every host sample is the second of its four work samples,
    // in the first block as in every later one: for a new oversampler, after
    // a reset, and after running at factor 1 first.
    enum class Start
    {
        fresh,
        reset,
        fromFactorOne
    };

    for (const auto start : { Start::fresh, Start::reset, Start::fromFactorOne })
    {
        SCOPED_TRACE ((int) start);
        Rig rig;
        // Only fromFactorOne begins at 1. For it the later factorStep is the switch to 4; for the
        // other two that call repeats the same setup.
        rig.factorStep (44100.0, start == Start::fromFactorOne ? 1 : 4);

        if (start != Start::fresh)
        {
            auto before = randomBuffer (2, 100, 11);
            rig.run (before);
        }

        if (start == Start::reset)
            rig.oversampler.reset();

        rig.factorStep (44100.0, 4);

        for (int block = 0; block < 2; ++block)
        {
            // The silent host only gives the work buffer its size, 96 * 4 = 384 samples; the
            // contents are then replaced by a ramp.
            Buffer host (2, 96);
            host.clear();
            rig.oversampler.hostBuffer = &host;
            rig.oversampler.workBuffer = &rig.work;
            rig.oversampler.upsample();

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < rig.work.getNumSamples(); ++i)
                    rig.work.setSample (c, i, (float) (1000 * block + 10 * c + i + 1));

            rig.oversampler.downsample();

            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < 96; ++k)
                    ASSERT_EQ (host.getSample (c, k), rig.work.getSample (c, 4 * k + 1))
                        << "block " << block << ", channel " << c << ", sample " << k;
        }

        // The position after two blocks is the same for all three starts, so the picked sample
        // does not depend on how the rig began.
        EXPECT_EQ (rig.oversampler.downInterpolators[0]->getPosition(), 4.0);
    }
}

TEST (Oversampler, SilentHistoryOnceFourZerosHavePassedEachWay)
{
    Rig rig;
    rig.factorStep (44100.0, 4);
    EXPECT_TRUE (rig.oversampler.hasSilentHistory (2)) << "no interpolators yet";

    auto loud = randomBuffer (2, 64, 12);
    rig.run (loud);
    EXPECT_FALSE (rig.oversampler.hasSilentHistory (2));

    // Three zeros leave a sample in the up history; the fourth clears it,
    // and its sixteen work samples clear the down history.
    Buffer zeros (2, 3);
    zeros.clear();
    rig.run (zeros);
    EXPECT_FALSE (rig.oversampler.hasSilentHistory (2));
    Buffer zero (2, 1);
    zero.clear();
    // Makes four zeros in a row across two blocks, so the history must count through block
    // borders.
    rig.run (zero);
    EXPECT_TRUE (rig.oversampler.hasSilentHistory (2));
    EXPECT_FALSE (rig.oversampler.hasSilentHistory (1)) << "another channel count rebuilds them";

    // -0.0 is not silence: it would come out as +0.0.
    Buffer negativeZeros (2, 8);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8; ++i)
            negativeZeros.setSample (c, i, -0.0f);
    // -0.0 == 0.0 is true for floats, so a plain comparison with zero would wrongly call this
    // history silent.
    rig.run (negativeZeros);
    EXPECT_FALSE (rig.oversampler.hasSilentHistory (2));
}
