/*
 * Keeps plain parameter values in held and converts them to and from the normalised values that a
 * chunk carries. After construction, held changes only through setNormalised, which set and
 * restore both use, so a switch skips the range mapping on either path. A restore first works out
 * a complete set of normalised values in restoredValues, which is static and touches no object,
 * and only then stores them.
 */
#include "ParameterState.h"

#include "Identity.h"

ParameterState::ParameterState() : held (Parameters::defaults()) {}

void ParameterState::set (Parameters::Index index, float value)
{
    // The trip through the normalised value can change a continuous value's last bits, so get may
    // differ slightly from what was passed in.
    setNormalised (Parameters::indexOf (index), Parameters::toNormalised (Parameters::get (index), value));
}

// As JUCE's setValue: a switch stores the value as it comes; a continuous
// parameter stores it clamped to 0..1 and mapped into its range.
void ParameterState::setNormalised (std::size_t index, float normalised)
{
    const auto& parameter = Parameters::all[index];
    held[index] = parameter.isSwitch ? normalised : Parameters::fromNormalised (parameter, normalised);
}

// As JUCE's getValue: a switch's stored value, a continuous parameter's place
// in its range.
float ParameterState::getNormalised (std::size_t index) const
{
    const auto& parameter = Parameters::all[index];
    return parameter.isSwitch ? held[index] : Parameters::toNormalised (parameter, held[index]);
}

float ParameterState::reported (Parameters::Index index) const
{
    // Unlike get, this maps a switch's stored value through its range too.
    return Parameters::fromNormalised (Parameters::get (index), getNormalised (Parameters::indexOf (index)));
}

std::array<float, Parameters::count> ParameterState::reportedValues() const
{
    std::array<float, Parameters::count> values {};

    for (std::size_t i = 0; i < Parameters::count; ++i)
        values[i] = getNormalised (i);

    return values;
}

std::optional<std::array<float, Parameters::count>> ParameterState::restoredValues (
    const void* data, int sizeInBytes, const juce::String& tag, const std::array<float, Parameters::count>& current)
{
    const auto element = StateChunk::read (data, sizeInBytes);

    if (! element.has_value() || ! element->hasTagName (tag))
        return std::nullopt;

    auto values = current;

    // The fallback must be normalised like the attributes, because restore passes both through
    // setNormalised.
    for (std::size_t i = 0; i < Parameters::count; ++i)
        values[i] = StateChunk::readValue (*element, Parameters::all[i].id, current[i]);

    return values;
}

bool ParameterState::restore (const void* data, int sizeInBytes)
{
    const auto values = restoredValues (data, sizeInBytes, StateChunk::settingsTag (Identity::name), reportedValues());

    if (! values.has_value())
        return false;

    for (std::size_t i = 0; i < Parameters::count; ++i)
        setNormalised (i, (*values)[i]);

    return true;
}

juce::MemoryBlock ParameterState::save() const
{
    std::vector<std::pair<juce::String, float>> values;

    // Restoring looks attributes up by id, not by position. A switch holding 0.5 is written as 0.5
    // and comes back as 0.5.
    for (std::size_t i = 0; i < Parameters::count; ++i)
        values.emplace_back (Parameters::all[i].id, getNormalised (i));

    juce::MemoryBlock chunk;
    StateChunk::writeSettings (StateChunk::settingsTag (Identity::name), values, chunk);
    return chunk;
}
