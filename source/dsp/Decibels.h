#pragma once

#include "Exponentials.h"

#include <cmath>

namespace DSP
{
// Level conversions used by the trims and the gate. JUCE's Decibels class takes
// the power in the argument's own precision; here the product is single
// precision and the power is 10^x correctly rounded to double and then to
// float, computed by DSP::Exponentials so that no C library decides its last
// bits. The logarithm only serves a getter and stays with the C library.
namespace Decibels
{
constexpr float minusInfinityDb = -100.0f;

/** 10^(dB / 20) above minusInfinityDb, exactly 0 at or below it and for NaN. */
inline float decibelsToGain (float decibels) noexcept
{
    return decibels > minusInfinityDb ? Exponentials::exp10 (decibels * 0.05f) : 0.0f;
}

/** 20 log10(gain), never below minusInfinityDb; minusInfinityDb for gains of 0 or less. */
inline float gainToDecibels (float gain) noexcept
{
    if (! (gain > 0.0f))
        return minusInfinityDb;

    const auto decibels = (float) std::log10 ((double) gain) * 20.0f;
    return minusInfinityDb < decibels ? decibels : minusInfinityDb;
}
} // namespace Decibels
} // namespace DSP
