/*
 * Formats parameter values as text and parses typed text back to floats.
 */
#include "Parameters.h"

#include "state/DecimalText.h"

namespace Parameters
{
juce::String toText (float value, int maximumLength)
{
    const juce::String text (value, 2);
    // A limit of 4 cuts "-40.00" to "-40.".
    return maximumLength > 0 ? text.substring (0, maximumLength) : text;
}

float fromText (const juce::String& text) { return (float) DecimalText::toDouble (text.trim()); }
} // namespace Parameters
