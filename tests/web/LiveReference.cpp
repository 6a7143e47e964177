// quillanthorpe-live-reference IN.wav SCHEDULE OUT.raw [BLOCK [TIMES]]
//
// The plug-in's processor as a host runs it, for the web engine's tests: IN
// (a WAV file) in blocks of BLOCK frames (default 128, the Web Audio render
// quantum), each parameter change in SCHEDULE made as a host makes it, before
// the block that starts at its frame. SCHEDULE has one change a line:
// "FRAME ID VALUE", the value in the parameter's own unit (switches 0 or 1).
// OUT gets the output as raw 32-bit floats, one channel after the other;
// TIMES, if named, each block's processBlock time in nanoseconds, a line each
// (for benchmarks/web-engine.mjs).
#include "PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <vector>

namespace
{
struct Change
{
    juce::String id;
    float value;
};

std::multimap<juce::int64, Change> readSchedule (const juce::File& file)
{
    std::multimap<juce::int64, Change> schedule;

    for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
    {
        const auto words = juce::StringArray::fromTokens (line, " ", "");

        if (words.size() == 3)
            schedule.insert ({ words[0].getLargeIntValue(), { words[1], (float) words[2].getDoubleValue() } });
    }

    return schedule;
}

void set (juce::AudioProcessor& processor, const juce::String& id, float value)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ranged != nullptr && ranged->paramID == id)
            ranged->setValueNotifyingHost (ranged->convertTo0to1 (value));
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 4)
    {
        std::cerr << "usage: quillanthorpe-live-reference IN.wav SCHEDULE OUT.raw [BLOCK]\n";
        return 2;
    }

    const auto here = juce::File::getCurrentWorkingDirectory();
    const auto blockSize = argc > 4 ? std::atoi (argv[4]) : 128;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (here.getChildFile (argv[1]).createInputStream().release(), true));

    if (reader == nullptr || blockSize < 1)
    {
        std::cerr << "quillanthorpe-live-reference: cannot read " << argv[1] << "\n";
        return 1;
    }

    const auto channels = (int) reader->numChannels;
    const auto length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> signal (channels, length);
    reader->read (&signal, 0, length, 0, true, true);
    const auto schedule = readSchedule (here.getChildFile (argv[2]));

    QuillanthorpeAudioProcessor processor;
    processor.prepareToPlay (reader->sampleRate, blockSize);
    juce::MidiBuffer midi;
    std::vector<long long> times;

    for (int start = 0; start < length; start += blockSize)
    {
        for (auto [at, end] = schedule.equal_range (start); at != end; ++at)
            set (processor, at->second.id, at->second.value);

        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), channels, start,
                                        juce::jmin (blockSize, length - start));
        const auto started = std::chrono::steady_clock::now();
        processor.processBlock (block, midi);
        times.push_back (
            std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - started).count());
    }

    if (argc > 5)
    {
        std::ofstream timesOut (here.getChildFile (argv[5]).getFullPathName().toStdString());

        for (auto t : times)
            timesOut << t << "\n";
    }

    std::ofstream out (here.getChildFile (argv[3]).getFullPathName().toStdString(), std::ios::binary);

    for (int channel = 0; channel < channels; ++channel)
        out.write (reinterpret_cast<const char*> (signal.getReadPointer (channel)),
                   (std::streamsize) (sizeof (float) * (size_t) length));

    return out.good() ? 0 : 1;
}
