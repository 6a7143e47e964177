#pragma once

// Benchmark material: a recording read into two channels, or the synthetic
// drums the benchmarks play by default.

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

/** Hits of random polarity decaying over a quiet noise bed, so that the gate
    opens and closes as it does on real material; the same samples on every
    run (a fixed seed). */
std::vector<float> syntheticDrums (int length);
} // namespace Bench
