// The buffer-wide soft clipper, which works on several samples at a time,
// against softClipSample applied to each sample alone, bit for bit: at and
// around the clamps, for signed zeros, denormals, infinities, NaNs of either
// sign and with payloads, and at every offset of an odd-length channel.
#include <dsp/Buffers.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>
#include <TestHelpers.h>

namespace
{
float fromBits (std::uint32_t bits)
{
    float f;
    std::memcpy (&f, &bits, sizeof (f));
    return f;
}
} // namespace

TEST (SoftClipLoop, EverySampleAsSoftClipSample)
{
    std::vector<float> values {
        0.0f,
        -0.0f,
        1.0f,
        -1.0f,
        2.0f,
        -2.0f,
        3.0f,
        -3.0f,
        std::nextafter (3.0f, 4.0f),
        std::nextafter (3.0f, 0.0f),
        std::nextafter (-3.0f, -4.0f),
        std::nextafter (-3.0f, 0.0f),
        std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::max(),
        -std::numeric_limits<float>::max(),
        std::numeric_limits<float>::denorm_min(),
        -std::numeric_limits<float>::denorm_min(),
        fromBits (0x7fc00000u),
        fromBits (0xffc00000u),
        fromBits (0x7fc12345u),
        fromBits (0xffd54321u),
    };

    std::mt19937 rng (5);
    std::uniform_real_distribution<float> dist (-5.0f, 5.0f);
    while (values.size() < 301)
        values.push_back (dist (rng));

    for (int offset = 0; offset < 3; ++offset)
    {
        const auto length = (int) values.size() - offset;
        juce::AudioBuffer<float> buffer (2, length);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample (c, i, values[(size_t) (c == 0 ? i + offset : (int) values.size() - 1 - i)]);

        juce::AudioBuffer<float> original (buffer);
        DSP::Buffers::softClip (buffer);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
            {
                const auto x = original.getSample (c, i);
                const auto expected = (float) DSP::Buffers::softClipSample ((double) x);
                ASSERT_TRUE (TestHelpers::sameBits (buffer.getSample (c, i), expected))
                    << "channel " << c << " sample " << i << ": " << x;
            }
    }
}
