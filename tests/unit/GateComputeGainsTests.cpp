// MonoGate::computeGains against processSample one key at a time, bit for bit,
// on key sequences that drive each of its loops: settings just changed
// (coefficients pending), the long close from fully open down past the point
// where the release step reduces to one multiplication and on into the
// closed fixed point, keys flickering across the threshold (the state moving
// between targets at every sample), keys at and around the threshold, of
// either sign, infinite or NaN, and coefficients of exactly 0 and 1.
#include <dsp/dynamics/MonoGate.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>
#include <TestHelpers.h>

namespace
{
using DSP::Dynamics::Templates::MonoGate;

struct Case
{
    const char* name;
    float rate, attackMs, releaseMs;
};

MonoGate makeGate (const Case& c)
{
    MonoGate gate;
    gate.reset();
    gate.setSampleRate (c.rate);
    gate.setAttack (c.attackMs);
    gate.setRelease (c.releaseMs);
    gate.setThreshold (-40.0f);
    gate.setFloor (-140.0f);
    return gate;
}

// Keys a gate must take as processSample does, whatever their run: the
// threshold (0.01) and its neighbours a few steps either side, negative keys
// (their magnitude counts), signed zeros, infinities and NaN (never above the
// threshold).
float edgeKey (std::mt19937& rng)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const float fixed[] { 0.0f, -0.0f, nan, -nan, inf, -inf, -0.5f, 0.5f };
    std::uniform_int_distribution<int> pick (0, 15);
    const auto k = pick (rng);

    if (k < 8)
        return fixed[k];

    auto x = 0.01f;
    for (int step = 0; step < k - 11; ++step)
        x = std::nextafter (x, 1.0f);
    for (int step = 0; step < 11 - k; ++step)
        x = std::nextafter (x, 0.0f);
    return k % 2 == 0 ? x : -x;
}

// Loud stretches, silences long enough to close the gate completely,
// stretches that flicker around the threshold (0.01), and stretches of the
// edge keys above.
std::vector<float> keySequence (int length, std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::uniform_int_distribution<int> runs (1, 20000);
    std::vector<float> keys;

    while ((int) keys.size() < length)
    {
        const auto kind = (int) (unit (rng) * 4.0f);
        const auto run = kind == 3 ? runs (rng) % 64 + 1 : runs (rng);

        for (int i = 0; i < run; ++i)
            keys.push_back (kind == 0       ? 0.5f * unit (rng) + 0.2f
                                : kind == 1 ? 0.001f * unit (rng)
                                : kind == 2 ? 0.02f * unit (rng)
                                            : edgeKey (rng));
    }

    keys.resize ((std::size_t) length);
    return keys;
}
} // namespace

TEST (GateComputeGains, MatchesProcessSampleKeyByKey)
{
    const Case cases[] {
        { "release 10 ms at 176.4 kHz", 176400.0f, 0.01f, 10.0f },
        { "release 1 ms at 44.1 kHz", 44100.0f, 0.01f, 1.0f },
        { "release 250 ms at 44.1 kHz", 44100.0f, 0.01f, 250.0f },
        { "release coefficient 1", 44100.0f, 0.01f, 1.0e30f },
        { "release coefficient 0", 44100.0f, 0.01f, 0.0f },
        { "attack coefficient 1", 44100.0f, 1.0e30f, 5.0f },
    };

    std::mt19937 rng (17);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto chunked = makeGate (c);
        auto reference = makeGate (c);
        const auto keys = keySequence (400000, rng);
        std::vector<float> gains (keys.size());

        // Chunks of uneven length, as the gate bank hands them over.
        std::uniform_int_distribution<int> chunkLengths (1, 256);

        for (std::size_t start = 0; start < keys.size();)
        {
            const auto count = std::min ((std::size_t) chunkLengths (rng), keys.size() - start);
            chunked.computeGains (keys.data() + start, gains.data() + start, (int) count);
            start += count;
        }

        for (std::size_t i = 0; i < keys.size(); ++i)
        {
            const auto expected = reference.processSample (1.0f, keys[i]);
            ASSERT_TRUE (TestHelpers::sameBits (expected, gains[i]))
                << "sample " << i << ": " << expected << " vs " << gains[i];
        }

        EXPECT_TRUE (TestHelpers::sameBits (reference.getState(), chunked.getState()));
    }
}
