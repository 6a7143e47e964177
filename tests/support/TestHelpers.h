#pragma once

// Small helpers shared by the tests: exact float comparison and seeded noise.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <cstring>
#include <random>

namespace TestHelpers
{
/** The bit pattern of a float: compares NaNs, infinities and signed zeros exactly. */
inline std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

inline bool sameBits (float a, float b) { return bitsOf (a) == bitsOf (b); }

/** A buffer of uniform noise in [-range, range), the same for the same seed. */
inline juce::AudioBuffer<float> randomBuffer (int channels, int samples, unsigned seed, float range = 1.0f)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-range, range);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, dist (rng));

    return buffer;
}
} // namespace TestHelpers
