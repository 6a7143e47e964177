// The interpolator's loops for the ratios 0.25 and 4 against JUCE's
// interpolator, from read positions on and off the quarter grid (reached by
// lead-in blocks at other ratios), with short blocks that leave partial groups,
// and with hostile samples (infinities, NaN, signed zeros, huge values).
#include <dsp/CatmullRomInterpolator.h>

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>
#include <InstructionSets.h>
#include <TestHelpers.h>

namespace
{
using TestHelpers::sameBits;

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();

// Hostile blocks mix in infinities, NaN and values near the float limit; the
// others only finite values up to 1e30 in magnitude, signed zeros and
// denormals.
std::vector<float> mixedSamples (std::mt19937& rng, int count, bool hostile)
{
    const float hostiles[] { 0.0f, -0.0f, infinity, -infinity, quietNaN, 3.0e38f, -3.0e38f, 1.0e-40f };
    const float tame[] { 0.0f, -0.0f, 1.0e30f, -1.0e30f, 1.0e-40f, -1.0e-40f, 0.999999f, 0.5f };
    const auto* specials = hostile ? hostiles : tame;
    std::uniform_real_distribution<float> dist (-1.5f, 1.5f);
    std::uniform_int_distribution<int> pick (0, 39);
    std::vector<float> v ((size_t) count);

    for (auto& x : v)
    {
        const auto p = pick (rng);
        x = p < 8 ? specials[(size_t) p] : dist (rng);
    }

    return v;
}

// Runs both interpolators over one block at `ratio` and expects the same
// samples, bit for bit, and the same number of inputs consumed. Each is given
// exactly the input that it asks for (plus guard samples), so a read past the
// end would show as a difference.
void expectSameBlock (DSP::CatmullRomInterpolator& ours, juce::CatmullRomInterpolator& theirs, double ratio,
                      int outputs, std::mt19937& rng, const char* what, bool hostile)
{
    auto input = mixedSamples (rng, (int) (ratio * outputs) + 8, hostile);
    std::vector<float> a ((size_t) outputs), b ((size_t) outputs);
    const auto usedTheirs = theirs.process (ratio, input.data(), b.data(), outputs);
    const auto usedOurs = ours.process (ratio, input.data(), a.data(), outputs);
    ASSERT_EQ (usedOurs, usedTheirs) << what;

    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_TRUE (sameBits (a[i], b[i])) << what << ", sample " << i << ": " << a[i] << " vs " << b[i];
}
} // namespace

TEST (CatmullRomWholeRatioPath, MatchesJuceFromAnyReadPosition)
{
    TestHelpers::atEveryInstructionSet (
        [&]
        {
        std::mt19937 rng (7);
        std::uniform_int_distribution<int> lengths (1, 41);

        for (const double ratio : { 0.25, 4.0 })
        {
            for (const double leadRatio : { 0.0, 0.3, 0.5, 0.75, 1.7, 2.0, 3.0, 0.125, 4.5 })
            {
                for (int leadOutputs = 0; leadOutputs < 8; ++leadOutputs)
                {
                    SCOPED_TRACE (testing::Message()
                                  << "ratio " << ratio << ", lead-in " << leadOutputs << " at " << leadRatio);
                    DSP::CatmullRomInterpolator ours;
                    juce::CatmullRomInterpolator theirs;

                    if (leadRatio > 0.0 && leadOutputs > 0)
                        expectSameBlock (ours, theirs, leadRatio, leadOutputs, rng, "lead-in", true);

                    for (int block = 0; block < 16; ++block)
                        expectSameBlock (ours, theirs, ratio, lengths (rng), rng, "block", block % 4 == 3);

                    // The history and read position left behind are the same too:
                    // a block at an unrelated ratio continues identically.
                    expectSameBlock (ours, theirs, 0.7, 23, rng, "after", false);
                    expectSameBlock (ours, theirs, ratio, 37, rng, "again", true);
                }
            }
        }
    });
}

// Host-sized blocks, so that the eight-lane loops (where the CPU has AVX)
// run with every remainder for the four-lane and scalar loops after them.
TEST (CatmullRomWholeRatioPath, MatchesJuceOverLongBlocks)
{
    TestHelpers::atEveryInstructionSet (
        [&]
        {
        std::mt19937 rng (29);
        std::uniform_int_distribution<int> lengths (1, 2100);

        for (const double ratio : { 0.25, 4.0 })
        {
            SCOPED_TRACE (testing::Message() << "ratio " << ratio);
            DSP::CatmullRomInterpolator ours;
            juce::CatmullRomInterpolator theirs;

            for (int block = 0; block < 40; ++block)
                expectSameBlock (ours, theirs, ratio, block < 8 ? 2048 - block : lengths (rng), rng, "block",
                                 block % 5 == 4);
        }
    });
}
