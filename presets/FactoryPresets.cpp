#include "FactoryPresets.h"

#include <initializer_list>
#include <utility>

namespace FactoryPresets
{
namespace
{
using Parameters::Index;

// The defaults, with the named parameters (in their own units) changed.
Parameters::Values values (std::initializer_list<std::pair<Index, float>> changes)
{
    auto result = Parameters::defaults();

    for (const auto& [index, value] : changes)
        result[Parameters::indexOf (index)] = value;

    return result;
}
} // namespace

// The thresholds suit a snare or kit recorded with its hits peaking around
// -10 to -5 dBFS and its ghost notes around -28 to -20 dBFS (where the
// renderer's analysis puts the recorded test grooves' split, at -15.6 dB);
// they are starting points: set the threshold for the track.
const std::vector<Preset>& all()
{
    // A table laid out by hand:
    // clang-format off
    static const std::vector<Preset> presets {
        { "Ghosts -6 dB", "ghosts-down-6db",
          "The ghost notes 6 dB down (Ghosts 0.5): a busy snare part tidied. The hits keep their attack; Clip takes 0.2 to 0.7 dB off their peaks, and once the gate closes (Release 10 ms) their tails go down with the ghost notes, up to 4.5 dB.",
          values ({ { Index::gateThr, -18.0f }, { Index::mixGhosts, 0.5f } }) },
        { "Ghosts +6 dB", "ghosts-up-6db",
          "The ghost notes 6 dB up against the hits: Pops 0.5 (-6 dB) and 6 dB of Boost keep the hits' peaks within 0.7 dB of their level; their tails come up with the ghost notes, up to 5 dB.",
          values ({ { Index::gateThr, -18.0f }, { Index::mixPops, 0.5f }, { Index::trimOut, 6.0f } }) },
        { "Ghosts Only", "ghosts-only",
          "Only what stays under the threshold: the ghost notes, and the hits' tails once the gate has closed, to treat them on a track of their own.",
          values ({ { Index::gateThr, -18.0f }, { Index::mixPops, 0.0f } }) },
        { "Hits Only", "hits-only",
          "Only the hits: the ghost notes and the bleed between the hits gone. Clip takes 0.2 to 0.7 dB off the hits' peaks, and their tails go too once the gate closes (Release 10 ms): about 10 dB down from 60 ms on.",
          values ({ { Index::gateThr, -18.0f }, { Index::mixGhosts, 0.0f } }) },
        { "Tight Snare", "tight-snare",
          "A short release (4 ms): each hit ends clean, its tail from 60 ms on and the ghost notes 9 dB down (Ghosts 0.35).",
          values ({ { Index::gateThr, -16.0f }, { Index::gateRel, 4.0f }, { Index::mixGhosts, 0.35f } }) },
        { "Toms Long Release", "toms-long-release",
          "A long release (150 ms) keeps each tom's ring in the Pops; the bleed between the hits 14 dB down (Ghosts 0.2), while a ghost note within 150 ms of a hit stays with it.",
          values ({ { Index::gateThr, -24.0f }, { Index::gateRel, 150.0f }, { Index::mixGhosts, 0.2f } }) },
    };
    // clang-format on

    return presets;
}

const Preset* find (const juce::String& name)
{
    for (const auto& preset : all())
        if (name.equalsIgnoreCase (preset.name))
            return &preset;

    return nullptr;
}

juce::String namesForMessage()
{
    juce::StringArray names;

    for (const auto& preset : all())
        names.add ("\"" + juce::String (preset.name) + "\"");

    return names.joinIntoString (", ");
}
} // namespace FactoryPresets
