#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace AudioFiles
{
/** Where a WAV, RF64/BW64, Wave64, AIFF/AIFF-C or CAF file's audio data
    starts and how many bytes its header says it holds: what the file can be checked
    against. The audio library reading the file trims a length that runs past
    the file's end without saying so; this tells a truncated file from a
    whole one. */
struct DataChunk
{
    juce::int64 offset = 0;  // the first byte of audio data
    juce::int64 claimed = 0; // the bytes the header says follow from there
    juce::int64 present = 0; // the bytes the file really holds from there on
    bool nextIsChunk = true; // what follows the claimed data is another chunk or the end

    bool truncated() const noexcept { return claimed > present; }
};

/** Reads the chunk headers from the stream's start (and leaves its position
    anywhere). Returns nothing for other formats and when no data chunk is
    reached. */
std::optional<DataChunk> findDataChunk (juce::InputStream& stream);
} // namespace AudioFiles
