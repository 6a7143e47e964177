#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

/** The nine parameters, in the order hosts see them: the one table that the
    processor, the chain's settings, the renderer's options, the presets, the
    LV2 and CLAP faces (their ports and parameters) and the web engine take
    them from. The IDs are stored in every host's projects and must never
    change; the state stores each value normalised to 0..1 within its range,
    so changing a range changes what every saved project means. */
namespace Parameters
{
/** A parameter by its place in the table: the code names parameters this
    way, never by their ID's text. */
enum class Index : std::size_t
{
    bypassed,
    hq,
    trimInput,
    gateThr,
    gateRel,
    mixPops,
    mixGhosts,
    trimOut,
    clipOutput
};

/** One parameter: its ID and name as hosts show and store them, its range
    and default in its own unit. */
struct Definition
{
    Index index;
    const char* id;
    const char* name;
    bool isSwitch; // on/off; stored as 0 or 1, on from 0.5
    float minimum, maximum, defaultValue;
    const char* unit; // how the value is meant ("dB", "ms", "" for a gain or a switch); hosts see no label
};

// A table laid out by hand:
// clang-format off
inline constexpr std::array<Definition, 9> all { {
    { Index::bypassed,   "bypassed",   "Bypass",    true,    0.0f,   1.0f,   0.0f, "" },
    { Index::hq,         "hq",         "HQ",        true,    0.0f,   1.0f,   1.0f, "" },
    { Index::trimInput,  "trimInput",  "Trim",      false, -12.0f,  12.0f,   0.0f, "dB" },
    { Index::gateThr,    "gateThr",    "Threshold", false, -80.0f,   0.0f, -40.0f, "dB" },
    { Index::gateRel,    "gateRel",    "Release",   false,   1.0f, 250.0f,  10.0f, "ms" },
    { Index::mixPops,    "mixPops",    "Pops",      false,   0.0f,   1.0f,   1.0f, "" },
    { Index::mixGhosts,  "mixGhosts",  "Ghosts",    false,   0.0f,   1.0f,   1.0f, "" },
    { Index::trimOut,    "trimOut",    "Boost",     false,   0.0f,  24.0f,   0.0f, "dB" },
    { Index::clipOutput, "clipOutput", "Clip",      true,    0.0f,   1.0f,   1.0f, "" },
} };
// clang-format on

inline constexpr std::size_t count = all.size();

constexpr std::size_t indexOf (Index index) noexcept { return static_cast<std::size_t> (index); }
constexpr const Definition& get (Index index) noexcept { return all[indexOf (index)]; }

namespace Check
{
constexpr bool inTableOrder() noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        if (indexOf (all[i].index) != i)
            return false;

    return true;
}
} // namespace Check

static_assert (Check::inTableOrder(), "each row of the table sits at its own index");

/** The index of the parameter with this ID: for IDs that come from outside
    (a preset file, the page), nothing when none has it. In a constant
    expression a wrong ID does not compile. */
constexpr std::optional<std::size_t> find (std::string_view id) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        if (id == all[i].id)
            return i;

    return std::nullopt;
}

/** Every parameter's value as the chain reads it, in the table's order:
    plain values for the continuous ones, the stored 0..1 for the switches. */
using Values = std::array<float, count>;

/** Each parameter at its default. */
constexpr Values defaults() noexcept
{
    Values values {};

    for (std::size_t i = 0; i < count; ++i)
        values[i] = all[i].defaultValue;

    return values;
}

/** A switch's stored value reads as on from 0.5. */
constexpr bool isOn (float stored) noexcept { return stored >= 0.5f; }

/** A parameter's range: a continuous one's linear, with no snapping; a
    switch's 0 to 1 in steps of 1, as JUCE's AudioParameterBool has it. */
inline juce::NormalisableRange<float> rangeOf (const Definition& parameter)
{
    return { parameter.minimum, parameter.maximum, parameter.isSwitch ? 1.0f : 0.0f, 1.0f };
}

/** The normalised value a host stores for a value in the parameter's own
    unit, as JUCE's parameters convert it: kept within the range, and a
    switch's value to 0 or 1 (on from 0.5). */
inline float toNormalised (const Definition& parameter, float value)
{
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

/** A continuous value as hosts show it: two decimals ("-40.00", "0.50"),
    cut to maximumLength characters when that is above 0. */
juce::String toText (float value, int maximumLength = 0);

/** Typed text as a value (a number read as JUCE reads it, on every
    platform: see DecimalText); the caller keeps it within the range. */
float fromText (const juce::String& text);
} // namespace Parameters
