#include "Material.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <stdexcept>

namespace Bench
{
Material readMaterial (const std::string& path)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path)));

    if (reader == nullptr || reader->numChannels < 1 || reader->lengthInSamples <= 0
        || reader->lengthInSamples > std::numeric_limits<int>::max())
        throw std::runtime_error ("cannot read the material " + path);

    const auto length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, length);
    reader->read (&buffer, 0, length, 0, true, true);

    Material material;
    material.sampleRate = reader->sampleRate;
    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0);
    material.left.assign (left, left + length);
    material.right.assign (right, right + length);
    return material;
}
} // namespace Bench
