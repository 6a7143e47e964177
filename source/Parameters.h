#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <string_view>

/** The nine parameters, in the order hosts see them: the one list that the
    processor, the presets and the web engine build theirs from. The IDs are
    stored in every host's projects and must never change; the state stores
    each value normalised to 0..1 within its range, so changing a range
    changes what every saved project means. */
namespace Parameters
{
/** One parameter: its ID and name as hosts show and store them, its range
    and default in its own unit. */
struct Definition
{
    const char* id;
    const char* name;
    bool isSwitch;      // on/off; stored as 0 or 1, on from 0.5
    float minimum, maximum, defaultValue;
    const char* unit;   // how the value is meant ("dB", "ms", "" for a gain or a switch); hosts see no label
};

inline constexpr std::array<Definition, 9> all { {
    { "bypassed",   "Bypass",    true,    0.0f,   1.0f,   0.0f, "" },
    { "hq",         "HQ",        true,    0.0f,   1.0f,   1.0f, "" },
    { "trimInput",  "Trim",      false, -12.0f,  12.0f,   0.0f, "dB" },
    { "gateThr",    "Threshold", false, -80.0f,   0.0f, -40.0f, "dB" },
    { "gateRel",    "Release",   false,   1.0f, 250.0f,  10.0f, "ms" },
    { "mixPops",    "Pops",      false,   0.0f,   1.0f,   1.0f, "" },
    { "mixGhosts",  "Ghosts",    false,   0.0f,   1.0f,   1.0f, "" },
    { "trimOut",    "Boost",     false,   0.0f,  24.0f,   0.0f, "dB" },
    { "clipOutput", "Clip",      true,    0.0f,   1.0f,   1.0f, "" },
} };

/** The index of the parameter with this ID, or nothing. */
inline std::optional<size_t> indexOf (std::string_view id) noexcept
{
    for (size_t i = 0; i < all.size(); ++i)
        if (id == all[i].id)
            return i;

    return {};
}

/** A continuous parameter's range: linear, no snapping. */
inline juce::NormalisableRange<float> rangeOf (const Definition& parameter)
{
    return { parameter.minimum, parameter.maximum, 0.0f, 1.0f };
}

/** The normalised value a host stores for a value in the parameter's own
    unit, as JUCE's parameters convert it (kept within the range). */
inline float toNormalised (const Definition& parameter, float value)
{
    if (parameter.isSwitch)
        return juce::jlimit (0.0f, 1.0f, value);

    const auto range = rangeOf (parameter);
    return range.convertTo0to1 (range.snapToLegalValue (value));
}

/** The value a parameter holds once a host has set this normalised value:
    the plain value for a continuous parameter, the stored 0..1 for a switch. */
inline float fromNormalised (const Definition& parameter, float normalised)
{
    const auto clamped = juce::jlimit (0.0f, 1.0f, normalised);

    if (parameter.isSwitch)
        return clamped;

    const auto range = rangeOf (parameter);
    return range.snapToLegalValue (range.convertFrom0to1 (clamped));
}

/** What a parameter holds after a host sets it to `value` in its own unit:
    the value normalised and back, which may differ from it in the last bits. */
inline float hostValue (const Definition& parameter, float value)
{
    return fromNormalised (parameter, toNormalised (parameter, value));
}

/** A switch's stored value reads as on from 0.5. */
inline bool isOn (float stored) noexcept { return stored >= 0.5f; }
} // namespace Parameters
