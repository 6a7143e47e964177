#pragma once

#include "Parameters.h"
#include "StateChunk.h"

/** The nine parameters as a processor holds them, kept without one: for the
    faces that have none (the renderer, the web engine) and for the
    processor's own state, so that a value set, a state restored and a state
    saved come out the same everywhere.

    Values are kept as JUCE's parameters keep them: a continuous parameter
    holds its plain value (and reports where it lies in its range); a switch
    keeps whatever value it is given, unclamped, and reports it as it is.
*/
class ParameterState
{
public:
    /** Each parameter at its default. */
    ParameterState();

    /** Sets a parameter to a value in its own unit as a host sets it: the
        value normalised (kept within the range), as the parameter then
        reports it. */
    void set (Parameters::Index index, float value);

    /** Sets a parameter to a normalised value, as setValue does. */
    void setNormalised (std::size_t index, float normalised);

    /** The normalised value a parameter reports. */
    float getNormalised (std::size_t index) const;

    /** The value a parameter holds, as the chain reads it: the plain value
        of a continuous parameter, the stored value of a switch. */
    float get (Parameters::Index index) const noexcept { return held[Parameters::indexOf (index)]; }

    /** The value in the parameter's own unit as a host reads it back: the
        reported normalised value mapped into the range (which may differ
        from the value held in its last bits). */
    float reported (Parameters::Index index) const;

    /** Every parameter's value as the chain reads it. */
    const Parameters::Values& values() const noexcept { return held; }

    /** Restores a state chunk as the processor's setStateInformation does:
        false, and nothing changed, for bytes it ignores; otherwise every
        parameter takes the value its attribute gives (or keeps its own). */
    bool restore (const void* data, int sizeInBytes);

    /** The state chunk, as getStateInformation writes it. */
    juce::MemoryBlock save() const;

    /** The normalised values a restore of this chunk gives each parameter,
        `current` being what they hold; nothing when the chunk is ignored (no
        chunk by its framing or its XML, another tag). The processor's own
        restore takes these values. */
    static std::optional<std::array<float, Parameters::count>> restoredValues (
        const void* data, int sizeInBytes, const juce::String& tag,
        const std::array<float, Parameters::count>& current);

private:
    std::array<float, Parameters::count> reportedValues() const;

    Parameters::Values held;
};
