#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <optional>

namespace AudioFiles
{
/** base + offset as a position in a file, or nothing when it would be
    negative or beyond what a 64-bit position holds. base is a position (0 or
    more); offset comes from the file's own bytes (libsndfile's seeks follow
    chunk sizes), so the sum is checked before it is formed. */
inline std::optional<juce::int64> offsetPosition (juce::int64 base, juce::int64 offset) noexcept
{
    jassert (base >= 0);

    if (offset > 0 && base > std::numeric_limits<juce::int64>::max() - offset)
        return std::nullopt;

    const auto position = base + offset; // cannot overflow now: base >= 0
    return position >= 0 ? std::optional<juce::int64> (position) : std::nullopt;
}
} // namespace AudioFiles
