/*
 * Decodes a whole audio file into memory in one read, or builds a drum-like signal sample by
 * sample, drawing hit times, levels and noise from one random stream.
 */
#include "Material.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <random>
#include <stdexcept>

namespace Bench
{
Material readMaterial (const std::string& path)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path)));

    // The length must fit an int, since the buffer and the read below count samples in int.
    if (reader == nullptr || reader->numChannels < 1 || reader->lengthInSamples <= 0
        || reader->lengthInSamples > std::numeric_limits<int>::max())
        throw std::runtime_error ("cannot read the material " + path);

    const auto length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, length);
    reader->read (&buffer, 0, length, 0, true, true);

    Material material;
    material.sampleRate = reader->sampleRate;
    const auto* left = buffer.getReadPointer (0);
    // Mono takes channel 0 again; channels past the second are dropped.
    const auto* right = buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0);
    material.left.assign (left, left + length);
    material.right.assign (right, right + length);
    return material;
}

std::vector<float> syntheticDrums (int length)
{
    std::mt19937 rng (1234);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::uniform_int_distribution<int> gap (2000, 12000);
    std::vector<float> signal ((size_t) length);
    int nextHit = 100;
    float envelope = 0.0f;
    float polarity = 1.0f;

    for (int i = 0; i < length; ++i)
    {
        if (i == nextHit)
        {
            envelope = 0.3f + 0.7f * (0.5f + 0.5f * noise (rng));
            polarity = noise (rng) < 0.0f ? -1.0f : 1.0f;
            // The gap is at least 2000, so nextHit stays ahead of i and the equality test cannot
            // miss it.
            nextHit += gap (rng);
        }
        // Leaves about 0.37 of a hit's level after 2000 samples and 0.0025 after 12000.
        envelope *= 0.9995f;
        // The factor stays between 0.2 and 1.0, so the noise varies a hit's level without flipping
        // its polarity.
        signal[(size_t) i] = polarity * envelope * (0.6f + 0.4f * noise (rng)) + 0.003f * noise (rng);
    }
    return signal;
}
} // namespace Bench
