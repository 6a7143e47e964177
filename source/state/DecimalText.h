#pragma once

#include <juce_core/juce_core.h>

/** Reads a number from text exactly as JUCE's String::getDoubleValue does on
    Linux (and with Microsoft's compiler), on every platform.

    JUCE 7.0.5 reads numbers in two ways: built with MinGW it accumulates the
    digits in doubles and scales them by powers of ten, which JUCE itself
    notes can be wrong in the last digit; everywhere else it copies at most 18
    significant digits and the exponent into a buffer and hands that to the C
    library's strtod_l. Stored state and typed parameter text must read back
    to the same float on Windows as on Linux, so this follows the second way
    step for step, with std::from_chars (correctly rounded, as glibc's strtod
    is, and independent of the locale) in place of strtod_l. */
namespace DecimalText
{
double toDouble (juce::CharPointer_UTF8 text) noexcept;

inline double toDouble (const juce::String& text) noexcept { return toDouble (text.getCharPointer()); }
} // namespace DecimalText
