#pragma once

// Recorded benchmark material: an audio file read into two channels.

#include <string>
#include <vector>

namespace Bench
{
/** Two channels of equal length at the file's rate. */
struct Material
{
    std::vector<float> left, right;
    double sampleRate = 0.0;

    std::size_t size() const noexcept { return left.size(); }
    double seconds() const noexcept { return sampleRate > 0.0 ? (double) size() / sampleRate : 0.0; }
};

/** Reads a WAV (or any format JUCE reads here) file; a mono file fills both
    channels. Throws std::runtime_error when the file cannot be read. */
Material readMaterial (const std::string& path);
} // namespace Bench
