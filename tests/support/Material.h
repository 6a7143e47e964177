#pragma once

// Stereo test material for the checks that the output does not depend on how
// a host cuts the stream into blocks:
//  - "programmed": drums from Debian's hydrogen-drumkits samples, every note
//    cut off hard after 80 ms with digital silence between the notes, as
//    samplers, drum machines and hard edits leave them;
//  - "groove": the same kit played and left to ring (the recorded groove);
//  - "impulses": single-sample impulses, loud and quiet, in the last samples
//    of 1024-, 4096- and 1000-sample blocks and on their first, with silence
//    between them.
// The two drum files are written at build time by tools/material/groove.py
// into the build's tests/material folder (QUILLANTHORPE_TEST_MATERIAL names
// another folder).

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace TestMaterial
{
struct Piece
{
    std::string name;
    juce::AudioBuffer<float> audio; // two channels
};

inline juce::File folder()
{
    if (const char* chosen = std::getenv ("QUILLANTHORPE_TEST_MATERIAL"); chosen != nullptr && *chosen != '\0')
        return juce::File (chosen);

    return juce::File (QUILLANTHORPE_TEST_MATERIAL_DIR);
}

/** A stereo WAV file of the material folder, as floats. */
inline juce::AudioBuffer<float> readWav (const char* fileName)
{
    const auto file = folder().getChildFile (fileName);
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr || reader->numChannels != 2)
        throw std::runtime_error ("cannot read the stereo test material " + file.getFullPathName().toStdString());

    juce::AudioBuffer<float> audio (2, static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

/** Impulses where blocks of 1024, 4096 and 1000 samples end and begin, in
    both polarities, loud (0.9) and quiet (0.03), some alone in long silence
    and some close together; the right channel carries them at other levels. */
inline juce::AudioBuffer<float> impulses()
{
    struct Impulse
    {
        int at;
        float left, right;
    };
    static constexpr Impulse list[] {
        { 2 * 1024 - 3, 0.9f, 0.45f },  // three samples before a block's end
        { 5 * 1024 - 1, 0.03f, 0.0f },  // the last sample, quiet
        { 6 * 1024 - 2, -0.8f, -0.7f }, // a loud one, then a quiet one across the boundary
        { 6 * 1024, 0.03f, -0.02f },     { 3 * 4096 - 1, 0.9f, 0.9f }, // the last sample of a 4096 block
        { 3 * 4096 + 40, 0.0f, 0.03f }, // a quiet one on the right while the gate releases
        { 15000 - 1, -0.9f, 0.2f },     // the last sample of a 1000 block
        { 20 * 1024, 0.5f, 0.5f },      // the first sample of a block
        { 24 * 1024 - 1, 0.03f, 0.03f }, { 24 * 1024 + 700, 0.9f, -0.9f }, { 30 * 1024 - 3, 0.03f, 0.01f },
    };

    juce::AudioBuffer<float> audio (2, 34 * 1024);
    audio.clear();

    for (const auto& impulse : list)
    {
        audio.setSample (0, impulse.at, impulse.left);
        audio.setSample (1, impulse.at, impulse.right);
    }

    return audio;
}

/** Every piece, each read once. */
inline const std::vector<Piece>& pieces()
{
    static const std::vector<Piece> all {
        { "programmed", readWav ("programmed.wav") },
        { "groove", readWav ("groove.wav") },
        { "impulses", impulses() },
    };
    return all;
}
} // namespace TestMaterial
