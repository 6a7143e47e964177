// The CLAP module as a CLAP host sees it: the entry, the factory and its
// descriptor, the extensions, the parameters in plain values, the state,
// and audio: the same bits as the processor in this process (or in the
// Linux run that recorded it) at every block partition, with parameter
// events at their samples inside blocks.

#include "AudioCases.h"
#include "ClapHost.h"
#include "HostParameterOrder.h"
#include "PartitionSchedule.h"
#include "Vst2Host.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <thread>

using Clap::Event;

namespace
{
using namespace HostParameterOrder;

// A parameter as the tests expect a host to see it, in plain units. The row's place in the table
// is also the parameter's ID.
struct ExpectedParameter
{
    const char* name;
    double minimum, maximum, defaultValue;
    bool isSwitch;
};

// Stands apart from the range table in ClapHost.cpp, which the conversions use. A range that
// changes in the plug-in has to change in both, and the order of rows must stay that of
// HostParameterOrder.
const ExpectedParameter expectedParameters[] {
    { "Bypass", 0.0, 1.0, 0.0, true },      { "HQ", 0.0, 1.0, 1.0, true },
    { "Trim", -12.0, 12.0, 0.0, false },    { "Threshold", -80.0, 0.0, -40.0, false },
    { "Release", 1.0, 250.0, 10.0, false }, { "Pops", 0.0, 1.0, 1.0, false },
    { "Ghosts", 0.0, 1.0, 1.0, false },     { "Boost", 0.0, 24.0, 0.0, false },
    { "Clip", 0.0, 1.0, 1.0, true },
};

std::string textOf (const Clap::Plugin& p, clap_id id, double value)
{
    char text[CLAP_NAME_SIZE] {};

    // A refusal becomes a text no parameter shows, so it appears as an ordinary mismatch in the
    // caller's comparison.
    if (! p.params->value_to_text (p.plugin, id, value, text, sizeof (text)))
        return "(refused)";

    return text;
}

// Settings away from every default, as plain values, and the processor
// state the same values set by a host give.
const std::vector<Event> oddSettings {
    { 0, hq, 0.0 },      { 0, trimInput, -3.0 }, { 0, gateThr, -20.0 }, { 0, gateRel, 63.25 },
    { 0, mixPops, 0.8 }, { 0, mixGhosts, 0.35 }, { 0, trimOut, 3.0 },   { 0, clipOutput, 0.0 },
};

// Turns host events into the index and value pairs that inProcessState takes, so that both sides
// start from the same floats. A Threshold of -20 becomes 0.75. Times are dropped, as a state has
// none.
std::vector<std::pair<int, float>> normalisedOf (const std::vector<Event>& events)
{
    std::vector<std::pair<int, float>> values;

    for (const auto& e : events)
        values.emplace_back (static_cast<int> (e.id), Clap::normalisedOf (static_cast<int> (e.id), e.value));

    return values;
}
} // namespace

TEST (ClapModule, ExportsClapEntryAndNothingElse)
{
    // Comparing whole sets catches a missing entry as well as any extra symbol that leaks out of
    // the module.
    EXPECT_EQ (HostTest::exportedSymbols (Clap::module().getPath()), (std::set<std::string> { "clap_entry" }));
}

TEST (ClapModule, EntryOfACompatibleVersionWithOnlyThePluginFactory)
{
    const auto& entry = Clap::entry();
    EXPECT_TRUE (clap_version_is_compatible (entry.clap_version));
    EXPECT_EQ (entry.clap_version.major, 1u);

    EXPECT_NE (entry.get_factory (CLAP_PLUGIN_FACTORY_ID), nullptr);
    EXPECT_EQ (entry.get_factory ("clap.preset-discovery-factory/draft-1"), nullptr);
    // This ID begins with the real factory's ID, so a comparison of prefixes would wrongly accept
    // it.
    EXPECT_EQ (entry.get_factory ("clap.plugin-factory.extra"), nullptr);
}

TEST (ClapFactory, OneDescriptorWithTheIdentity)
{
    const auto& factory = Clap::factory();
    ASSERT_EQ (factory.get_plugin_count (&factory), 1u);
    // Index 1 equals the count, which makes it the first one out of range.
    EXPECT_EQ (factory.get_plugin_descriptor (&factory, 1), nullptr);

    const auto* d = factory.get_plugin_descriptor (&factory, 0);
    ASSERT_NE (d, nullptr);
    EXPECT_TRUE (clap_version_is_compatible (d->clap_version));
    EXPECT_STREQ (d->id, "com.orrin-tallowe.quillanthorpe");
    EXPECT_STREQ (d->name, "Quillanthorpe");
    EXPECT_STREQ (d->vendor, "Orrin Tallowe");
    EXPECT_STREQ (d->version, "1.0.0");
    ASSERT_NE (d->description, nullptr);
    EXPECT_NE (std::string (d->description), "");

    std::vector<std::string> features;

    // The feature list ends with a null pointer rather than carrying a count. The comparison below
    // also fixes the order of the features.
    for (auto* f = d->features; f != nullptr && *f != nullptr; ++f)
        features.emplace_back (*f);

    EXPECT_EQ (features, (std::vector<std::string> { "audio-effect", "transient-shaper", "mixing", "stereo" }));
}

TEST (ClapFactory, MakesOnlyItsOwnPluginForACompatibleHost)
{
    const auto& factory = Clap::factory();
    // The callbacks are null, so the factory has to turn these requests down without calling back
    // into the host.
    clap_host_t host { CLAP_VERSION_INIT, nullptr, "test", "", "", "1", nullptr, nullptr, nullptr, nullptr };
    EXPECT_EQ (factory.create_plugin (&factory, &host, "com.orrin-tallowe.other"), nullptr);
    EXPECT_EQ (factory.create_plugin (&factory, &host, nullptr), nullptr);

    // CLAP counts versions below 1.0.0 as incompatible. The ID is now the right one, which leaves
    // the version as the sole ground for refusal.
    host.clap_version = { 0, 9, 0 };
    EXPECT_EQ (factory.create_plugin (&factory, &host, Clap::pluginId), nullptr);
}

TEST (ClapPlugin, OneStereoPortEachWayInPlaceNoLatencyNoTail)
{
    Clap::Plugin p;
    const auto* ports = p.extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (ports, nullptr);

    // The same expectations hold for both directions, as the input and the output are each other's
    // in-place partner.
    for (const bool isInput : { true, false })
    {
        SCOPED_TRACE (isInput ? "input" : "output");
        ASSERT_EQ (ports->count (p.plugin, isInput), 1u);

        clap_audio_port_info_t info {};
        ASSERT_TRUE (ports->get (p.plugin, 0, isInput, &info));
        EXPECT_EQ (info.id, 0u);
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_EQ (info.flags, static_cast<std::uint32_t> (CLAP_AUDIO_PORT_IS_MAIN));
        ASSERT_NE (info.port_type, nullptr);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_EQ (info.in_place_pair, 0u) << "the pair: the other direction's port 0";
        EXPECT_FALSE (ports->get (p.plugin, 1, isInput, &info));
    }

    const auto* latency = p.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
    const auto* tail = p.extension<clap_plugin_tail_t> (CLAP_EXT_TAIL);
    ASSERT_NE (latency, nullptr);
    ASSERT_NE (tail, nullptr);
    EXPECT_EQ (latency->get (p.plugin), 0u);
    EXPECT_EQ (tail->get (p.plugin), 0u);

    // Asking for void makes the helper's cast work for extensions whose type doesn't matter here.
    // Null is how a plug-in says it doesn't offer one.
    for (const auto* none : { "clap.gui", "clap.note-ports", "clap.render", "clap.unknown" })
        EXPECT_EQ (p.extension<void> (none), nullptr) << none;
}

TEST (ClapParams, NineParametersWithTheirNamesRangesAndDefaults)
{
    Clap::Plugin p;
    ASSERT_EQ (p.params->count (p.plugin), 9u);

    for (std::uint32_t i = 0; i < 9; ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.name);
        clap_param_info_t info;
        // Filled with a pattern rather than zeros, so a field the plug-in forgets to write shows
        // up as wrong instead of passing as a lucky 0 or empty string.
        std::memset (&info, 0xCC, sizeof (info));
        ASSERT_TRUE (p.params->get_info (p.plugin, i, &info));

        EXPECT_EQ (info.id, i);
        EXPECT_STREQ (info.name, expected.name);
        EXPECT_STREQ (info.module, "");
        EXPECT_EQ (info.min_value, expected.minimum);
        EXPECT_EQ (info.max_value, expected.maximum);
        EXPECT_EQ (info.default_value, expected.defaultValue);

        clap_param_info_flags flags = CLAP_PARAM_IS_AUTOMATABLE;
        if (expected.isSwitch)
            flags |= CLAP_PARAM_IS_STEPPED;
        // Bypass is a switch as well, so it carries all three flags: automatable, stepped and
        // bypass.
        if (i == bypassed)
            flags |= CLAP_PARAM_IS_BYPASS;
        EXPECT_EQ (info.flags, flags);

        EXPECT_EQ (p.value (i), expected.defaultValue) << "get_value of a new instance";
    }

    clap_param_info_t info {};
    // IDs run from 0 to 8, so 9 is the first that doesn't exist. Plugin::value turns the refused
    // get_value into a NaN.
    EXPECT_FALSE (p.params->get_info (p.plugin, 9, &info));
    EXPECT_TRUE (std::isnan (p.value (9)));
    EXPECT_TRUE (std::isnan (p.value (CLAP_INVALID_ID)));
}

TEST (ClapParams, TextTwoDecimalsOrOnOffAndTypedTextReadsBack)
{
    Clap::Plugin p;

    // The shared table lists normalised values, but CLAP formats plain ones, so each is converted
    // on the way in.
    for (const auto& t : HostTest::parameterTexts())
        EXPECT_EQ (textOf (p, static_cast<clap_id> (t.index), Clap::plainValue (t.index, t.normalised)), t.text)
            << "parameter " << t.index << " at " << t.normalised;

    for (const auto& t : HostTest::typedParameterTexts())
    {
        SCOPED_TRACE (std::string ("\"") + t.text + "\" for parameter " + std::to_string (t.index));
        double value = -1.0;
        ASSERT_TRUE (p.params->text_to_value (p.plugin, static_cast<clap_id> (t.index), t.text, &value));
        // Compared after normalising, because the table holds what the parameter ends up with and
        // not the double that was read from the text.
        EXPECT_EQ (Clap::normalisedOf (t.index, value), t.normalised);
    }

    // Each of these must be refused rather than read as 0, including "On", which is a word for a
    // switch but is sent to Release here.
    const struct
    {
        int index;
        const char* text;
    } unreadable[] { { gateThr, "" }, { gateThr, "loud" }, { gateRel, "On" }, { hq, "maybe" }, { clipOutput, " " } };

    for (const auto& u : unreadable)
    {
        double value = 0.0;
        EXPECT_FALSE (p.params->text_to_value (p.plugin, static_cast<clap_id> (u.index), u.text, &value))
            << '"' << u.text << "\" for parameter " << u.index;
    }

    double value = 0.0;
    // Room enough for a short value, so a refusal below comes from the unknown ID and not from the
    // buffer's size.
    char text[8] {};
    EXPECT_FALSE (p.params->text_to_value (p.plugin, 9, "1", &value));
    EXPECT_FALSE (p.params->value_to_text (p.plugin, 9, 1.0, text, sizeof (text)));
    EXPECT_FALSE (p.params->value_to_text (p.plugin, gateThr, std::nan (""), text, sizeof (text)));

    // A short buffer gets as much of the text as fits, terminated.
    char shortText[4];
    // Filled with 'x' so that a missing terminator doesn't go unnoticed. Of the four bytes, three
    // hold text and the last must be the zero.
    std::memset (shortText, 'x', sizeof (shortText));
    ASSERT_TRUE (p.params->value_to_text (p.plugin, gateThr, -40.0, shortText, sizeof (shortText)));
    EXPECT_EQ (std::string (shortText), "-40");
}

// A value a host sets reaches the processor as the other formats' hosts set
// it: normalised within its range, held as the range maps that back.
TEST (ClapParams, ValuesReachTheParametersAsTheOtherFormatsSetThem)
{
    Clap::Plugin p;
    // The plug-in has not been activated, so this flush takes the main-thread path.
    p.flush (oddSettings);
    EXPECT_EQ (p.saveState(), HostTest::inProcessState (normalisedOf (oddSettings)));

    // The expected value goes through the float and back, as the parameter does: a Release of
    // 63.25 normalises to 62.25 / 249 = 0.25 and is held as 1 + 249 × 0.25.
    for (const auto& e : oddSettings)
        EXPECT_EQ (p.value (e.id),
                   Clap::heldAt (static_cast<int> (e.id), Clap::normalisedOf (static_cast<int> (e.id), e.value)))
            << "parameter " << e.id;

    // Out of range: the range's end; not a number or not a parameter: ignored.
    const auto before = p.saveState();
    // These land on the upper end, the lower end and the upper end of their ranges. The two huge
    // values are also beyond what a float can hold.
    p.flush ({ { 0, gateThr, 50.0 }, { 0, gateRel, -1e300 }, { 0, trimOut, 1e300 } });
    EXPECT_EQ (p.value (gateThr), 0.0);
    EXPECT_EQ (p.value (gateRel), 1.0);
    EXPECT_EQ (p.value (trimOut), 24.0);

    // Sets the same three parameters back to their odd settings. The state must return to the same
    // bytes, and it is the baseline for the ignored events that follow.
    p.flush ({ { 0, gateThr, -20.0 }, { 0, gateRel, 63.25 }, { 0, trimOut, 3.0 } });
    EXPECT_EQ (p.saveState(), before);
    // A NaN for a real parameter, the first unused ID, and CLAP's own invalid ID.
    p.flush ({ { 0, mixPops, std::nan ("") }, { 0, 9, 0.5 }, { 0, CLAP_INVALID_ID, 0.5 } });
    EXPECT_EQ (p.saveState(), before);
}

// Hosts send back the values get_value reports (and every default when they
// open a project): no bit of the state or of the sound may move.
TEST (ClapParams, AValueTheParameterHoldsChangesNothing)
{
    {
        Clap::Plugin p;
        std::vector<Event> defaults;

        for (clap_id i = 0; i < 9; ++i)
            defaults.push_back ({ 0, i, expectedParameters[i].defaultValue });

        p.flush (defaults);
        EXPECT_EQ (p.saveState(), HostTest::inProcessState()) << "every default sent to a new instance";
    }

    // Settings of another format's project, with switches stored between 0
    // and 1 (which VST 2 and VST 3 hosts may set), which get_value reports
    // as 0 or 1.
    auto odd = normalisedOf (oddSettings);
    // hq and clipOutput now appear twice, first as 0 from oddSettings and then with these values.
    // The later pair has to win, which the check that HQ reads as 1 relies on.
    odd.push_back ({ hq, 0.7f });
    odd.push_back ({ clipOutput, 0.3f });
    Clap::Plugin p;
    ASSERT_TRUE (p.loadState (HostTest::inProcessState (odd)));
    const auto before = p.saveState();
    // Confirms that loading keeps the in-between switch values as they are. If it rounded them,
    // the echo below would have nothing left to damage.
    ASSERT_EQ (before, HostTest::inProcessState (odd));
    EXPECT_EQ (p.value (hq), 1.0);
    EXPECT_EQ (p.value (clipOutput), 0.0);
    std::vector<Event> echo;

    // HQ is stored as 0.7 but reported as 1. Writing that 1 back plainly would turn the stored 0.7
    // into 1 and change the saved bytes, so the plug-in has to notice that the parameter already
    // reads as the value sent. Clip, stored as 0.3 and reported as 0, is the same case from the
    // other side.
    for (clap_id i = 0; i < 9; ++i)
        echo.push_back ({ 0, i, p.value (i) });

    p.flush (echo);
    EXPECT_EQ (p.saveState(), before) << "get_value's values sent back";
}

// flush runs on the main thread while the plug-in is inactive and on the
// audio thread while it is active; either way its values are in force from
// the next block.
TEST (ClapParams, FlushedValuesAreInForceFromTheNextBlock)
{
    const auto input = HostTest::drumSignal (6000);
    const auto blocks = HostTest::unevenBlocks (input.size());
    // For the reference all three changes come before block 0, since that is when the flushed
    // values must be in force.
    const HostTest::Scenario scenario { "Threshold and Ghosts flushed, then Boost",
                                        { { 0, gateThr, 0.75f }, { 0, mixGhosts, 0.2f }, { 0, trimOut, 0.25f } } };
    const auto expected = HostTest::processInProcess (Clap::asSet (scenario), input, blocks);

    Clap::Plugin p;
    p.flush (
        { { 0, gateThr, Clap::plainValue (gateThr, 0.75f) }, { 0, mixGhosts, Clap::plainValue (mixGhosts, 0.2f) } });
    ASSERT_TRUE (p.activate());

    // Plays the audio thread while the instance is active but not yet processing. The join comes
    // before process, so the two threads never use the plug-in at once.
    std::thread audio (
        [&]
        {
        p.flush ({ { 0, trimOut, Clap::plainValue (trimOut, 0.25f) } });
    });
    audio.join();

    // No events go along with the blocks, so a flushed value that was lost would be heard. The
    // instance is already active, so process doesn't activate it again.
    EXPECT_EQ (HostTest::firstBitDifference (expected, p.process (input, blocks, {})), "");
}

TEST (ClapState, TheProcessorChunkInAFewBytesAtATimeOrAllAtOnce)
{
    Clap::Plugin fresh;
    EXPECT_EQ (fresh.saveState(), HostTest::inProcessState());

    Clap::Plugin p;
    p.flush (oddSettings);
    const auto chunk = HostTest::inProcessState (normalisedOf (oddSettings));

    // One byte at a time makes the plug-in loop for everything. Three splits the chunk's four-byte
    // length, which sits at bytes 4 to 7, over the second and third reads.
    for (const std::size_t bytes : { std::size_t (1), std::size_t (3), std::size_t (4096) })
    {
        SCOPED_TRACE (std::to_string (bytes) + " bytes per call");
        EXPECT_EQ (p.saveState ({ bytes }), chunk);

        Clap::Plugin restored;
        ASSERT_TRUE (restored.loadState (chunk, { bytes }));
        EXPECT_EQ (restored.saveState(), chunk);
        // One notice for the whole load: none would leave the host showing old values.
        EXPECT_EQ (restored.rescans(), 1) << "the host is told the values changed";

        for (clap_id i = 0; i < 9; ++i)
            EXPECT_EQ (restored.value (i), p.value (i)) << "parameter " << i;
    }

    Clap::Plugin failing;
    // Four writes of 5 bytes pass and the fifth fails. The check needs a chunk longer than 20
    // bytes, or the error would never be reached.
    EXPECT_EQ (failing.saveState ({ 5, 20 }), std::vector<std::uint8_t> {}) << "a write error fails the save";
}

// A project or preset moves between the formats: the chunk a VST 2 host
// stores, and the one a VST 3 host's state stream carries, load as they are.
TEST (ClapState, LoadsWhatTheVst2AndVst3FacesSave)
{
    const std::vector<std::pair<int, float>> values {
        { hq, 0.0f }, { gateThr, 0.125f }, { mixGhosts, 0.4f }, { trimOut, 0.75f }
    };
    // What the processor itself stores for these values; both other formats have to produce the
    // same bytes before CLAP is asked to read them.
    const auto chunk = HostTest::inProcessState (values);

    Vst2::Effect effect;
    // VST 2 takes normalised values directly, so no conversion is needed here.
    for (const auto& [index, value] : values)
        effect->setParameter (&*effect, index, value);

    // The VST 3 component takes the values as a block's parameter points.
    Vst3::Instance instance;
    // One block with every point at its first sample.
    Vst3::BlockPoints points (1);
    for (const auto& [index, value] : values)
        points[0].push_back ({ Vst3::parameterId (index), 0, value });
    // The points arrive with a process call, so a short block of 64 samples has to run before the
    // state is read.
    instance.process (HostTest::drumSignal (64), { 64 }, points);

    const struct
    {
        const char* from;
        std::vector<std::uint8_t> bytes;
    } saved[] { { "VST 2 chunk", effect.chunk (false) },
                { "VST 3 state", Clap::chunkInVst3State (instance.getState()) } };

    for (const auto& s : saved)
    {
        SCOPED_TRACE (s.from);
        // Checked before loading, so a difference in what the other format saved isn't mistaken
        // for a fault in CLAP's reading.
        ASSERT_EQ (s.bytes, chunk);
        Clap::Plugin p;
        ASSERT_TRUE (p.loadState (s.bytes));
        EXPECT_EQ (p.saveState(), chunk);

        // A Threshold stored as 0.125 must read as -80 + 80 × 0.125 = -70.
        for (const auto& [index, value] : values)
            EXPECT_EQ (p.value (static_cast<clap_id> (index)), Clap::heldAt (index, value)) << "parameter " << index;
    }
}

TEST (ClapState, NumbersInAChunkReadTheSameOnEveryPlatform)
{
    Clap::Plugin p;
    ASSERT_TRUE (p.loadState (HostTest::foreignNumbersChunk()));

    for (const auto& n : HostTest::foreignNumbers())
        EXPECT_EQ (p.value (static_cast<clap_id> (n.index)), static_cast<double> (n.value))
            << n.id << "=\"" << n.text << '"';
}

// Damaged or hostile state is refused, the plug-in as it was.
TEST (ClapState, WhatItCannotReadIsRefusedAndChangesNothing)
{
    const std::string text = "not a plug-in state, just some text";
    const auto good = HostTest::inProcessState ({ { gateThr, 0.125f } });

    // Bytes to load and the way the stream hands them over. An empty behaviour sets no limits and
    // raises no errors.
    struct Case
    {
        std::string what;
        std::vector<std::uint8_t> bytes;
        Clap::StreamBehaviour stream;
    };
    // In the read error case two reads of 7 bytes pass and the third returns -1. In the endless
    // case the good chunk is followed by 'x' bytes for ever and no error comes, so a loader that
    // waits for the end of the stream would never return.
    std::vector<Case> cases {
        { "empty", {}, {} },
        { "text", { text.begin(), text.end() }, {} },
        { "a good chunk, then a read error", good, { 7, 14 } },
        { "a good chunk that never ends", good, { 65536, SIZE_MAX, true } },
    };

    // Damage to the chunk itself, read through a stream that works.
    for (const auto& damaged : HostTest::damagedChunks())
        cases.push_back ({ damaged.label, damaged.bytes, {} });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Clap::Plugin p;
        // The settings are moved off their defaults first. Otherwise a failed load that reset the
        // plug-in would look as if nothing had happened.
        p.flush (oddSettings);
        const auto before = p.saveState();
        EXPECT_FALSE (p.loadState (c.bytes, c.stream));
        EXPECT_EQ (p.saveState(), before);
        // A refused load must not tell the host that values changed.
        EXPECT_EQ (p.rescans(), 0);
    }
}

TEST (ClapAudio, MatchesTheProcessorBitForBitInPlaceAndNot)
{
    const auto input = HostTest::drumSignal (12000);
    const auto blocks = HostTest::unevenBlocks (input.size());

    for (const auto& c : HostTest::audioCases())
    {
        SCOPED_TRACE (c.scenario.name);
        // The reference takes its values through asSet, because a CLAP host sends plain values and
        // the plug-in normalises them again.
        const auto expected = HostTest::processInProcess (Clap::asSet (c.scenario), input, blocks);

        // Without this check a plug-in that merely copied its input could pass every scenario. The
        // scenario with Bypass on throughout is the one where copying is right.
        if (c.passesInputThrough)
            EXPECT_EQ (HostTest::firstBitDifference (input, expected), "");
        else
            EXPECT_NE (HostTest::firstBitDifference (input, expected), "") << "the scenario must change the signal";

        // In place, each output sample overwrites the input at the same address, so reading an
        // input sample after writing over it would change the bits.
        for (const bool inPlace : { false, true })
        {
            // A new instance for each render, since parameters and signal history would otherwise
            // carry over from the one before.
            Clap::Plugin p;
            EXPECT_EQ (HostTest::firstBitDifference (expected,
                                                     p.process (input, blocks, Clap::eventsOf (c.scenario), inPlace)),
                       "")
                << (inPlace ? "in place" : "separate buffers");
        }
    }
}

// Every partition of the test material, cut where a parameter changes (the
// change then at the first sample of its block), gives the processor's bits
// for blocks of 512.
TEST (ClapAudio, EveryPartitionGivesTheProcessorsBits)
{
    for (const auto& piece : HostTest::partitionPieces())
    {
        const auto total = piece.signal.size();

        for (const auto& timed : TestPartitions::scenarios())
        {
            SCOPED_TRACE (piece.name + ", " + timed.name);
            const auto reference = HostTest::schedule (TestPartitions::reference(), timed, total);
            // Rendered once per piece and scenario; every partition is then held against this same
            // signal.
            const auto expected =
                HostTest::processInProcess (Clap::asSet (reference.scenario), piece.signal, reference.blocks);

            for (const auto& partition : TestPartitions::all())
            {
                // The schedule is made anew for each partition, because the same moment in the
                // signal falls before a different block number when the blocks have other sizes.
                const auto s = HostTest::schedule (partition, timed, total);
                Clap::Plugin p;
                EXPECT_EQ (HostTest::firstBitDifference (
                               expected, p.process (piece.signal, s.blocks, Clap::eventsOf (s.scenario))),
                           "")
                    << "blocks of " << partition.name;
            }
        }
    }
}

namespace
{
/** Parameter `index` takes the normalised `value` from sample `time` of
    block `block` on (a time at or past the block's end: after it). */
struct TimedEvent
{
    int block;
    std::uint32_t time;
    int index;
    float value;
};

// One render with blocks of equal size. An event's block number counts these blocks, so it must
// stay below eventSignalLength / blockSize.
struct EventCase
{
    const char* name;
    int blockSize;
    std::vector<TimedEvent> events;
};

// Both block sizes divide this: 18 blocks of 512 or 9 of 1024. hostRender makes whole blocks only,
// so another block size has to divide it too, or the blocks would fall short of the signal.
constexpr std::size_t eventSignalLength = 9216;

// As in the VST 3 point checks: the blocks start inside the drum signal's
// bursts, so that an event even one sample late is heard.
const EventCase eventCases[] {
    { "Threshold at sample 1", 512, { { 11, 1, gateThr, 0.0f } } },
    { "Release at sample 137", 512, { { 9, 137, gateRel, 0.0f } } },
    { "Pops at the block's last sample", 512, { { 8, 511, mixPops, 0.3f } } },
    { "plug-in Bypass at sample 137", 512, { { 16, 137, bypassed, 1.0f } } },
    { "HQ off at sample 1", 1024, { { 4, 1, hq, 0.0f } } },
    { "Boost at the block's last sample", 1024, { { 8, 1023, trimOut, 0.6f } } },
    { "one parameter four times in a block",
      1024,
      { { 4, 1, gateThr, 0.0f }, { 4, 300, gateThr, 0.9f }, { 4, 301, gateThr, 0.2f }, { 4, 1023, gateThr, 0.6f } } },
    { "several parameters at the same and at different samples",
      1024,
      { { 8, 0, hq, 0.0f },
        { 8, 200, mixPops, 0.4f },
        { 8, 200, mixGhosts, 0.1f },
        { 8, 200, trimOut, 0.6f },
        { 8, 600, clipOutput, 0.0f },
        { 8, 700, hq, 1.0f },
        { 8, 900, trimInput, 0.9f } } },
    { "HQ off and on again in one block", 512, { { 16, 5, hq, 0.0f }, { 16, 260, hq, 1.0f } } },
    { "times at and past the block's end",
      512,
      { { 8, 100, mixPops, 0.5f }, { 8, 512, mixPops, 0.3f }, { 11, 600, trimOut, 0.5f } } },
};

// Every case starts from these, at the first sample.
const TimedEvent eventSetup[] { { 0, 0, mixGhosts, 0.2f }, { 0, 0, trimOut, 0.25f } };

// The two lists have the same length, one event list for each block.
struct EventRender
{
    std::vector<int> blocks;
    Clap::BlockEvents events;
};

std::vector<TimedEvent> withSetup (const EventCase& c)
{
    // The setup comes first because CLAP wants a block's events sorted by time, and these are at
    // sample 0 of block 0.
    std::vector<TimedEvent> events (std::begin (eventSetup), std::end (eventSetup));
    events.insert (events.end(), c.events.begin(), c.events.end());
    return events;
}

EventRender hostRender (const EventCase& c, bool atBlockStarts)
{
    EventRender r { std::vector<int> (eventSignalLength / static_cast<std::size_t> (c.blockSize), c.blockSize), {} };
    r.events.resize (r.blocks.size());

    for (auto e : withSetup (c))
    {
        if (atBlockStarts && e.time < static_cast<std::uint32_t> (c.blockSize))
            e.time = 0;

        // The time goes out as written, even at or past the block's end: such an event is for the
        // plug-in to deal with. The value is converted, as CLAP events carry plain ones.
        r.events[static_cast<std::size_t> (e.block)].push_back (
            { e.time, static_cast<clap_id> (e.index), Clap::plainValue (e.index, e.value) });
    }

    return r;
}

/** The processor's render with the blocks cut at every event's sample and
    each change made before the part it starts. */
HostTest::StereoSignal cutReference (const EventCase& c, const HostTest::StereoSignal& input, bool atBlockStarts)
{
    const auto blockSize = static_cast<std::size_t> (c.blockSize);
    // A set sorts the cuts and merges equal ones, so several events at one sample make a single
    // cut and no part has zero length.
    std::set<std::size_t> cuts;

    // Runs up to and including the signal's length: the last cut isn't a start but closes the
    // final part.
    for (std::size_t s = 0; s <= eventSignalLength; s += blockSize)
        cuts.insert (s);

    auto sampleOf = [&] (const TimedEvent& e)
    {
        // An event at or past the block's end counts as the next block's first sample: time 600 in
        // block 11 of 512 becomes 11 × 512 + 512 = 6144. With atBlockStarts, an event inside the
        // block moves to its start, while one past the end stays where it is.
        const auto time = atBlockStarts && e.time < blockSize ? 0 : std::min<std::size_t> (e.time, blockSize);
        return static_cast<std::size_t> (e.block) * blockSize + time;
    };

    for (const auto& e : withSetup (c))
        cuts.insert (sampleOf (e));

    const std::vector<std::size_t> starts (cuts.begin(), cuts.end());
    HostTest::Scenario scenario { c.name, {} };
    std::vector<int> blocks;

    // Each part is the gap between neighbouring cuts. An event at sample 137 of block 9 cuts at
    // 4608 + 137 = 4745 and splits that block into parts of 137 and 375 samples.
    for (std::size_t i = 0; i + 1 < starts.size(); ++i)
        blocks.push_back (static_cast<int> (starts[i + 1] - starts[i]));

    for (const auto& e : withSetup (c))
    {
        // The search can't miss, as the loop above put this very sample among the cuts. The
        // position found is the number of the part that starts there: 10 for the cut at 4745,
        // after the ten block starts from 0 to 4608.
        const auto part = std::find (starts.begin(), starts.end(), sampleOf (e)) - starts.begin();
        // Takes the same round trip as asSet, so that the reference gets the float that the
        // plug-in works out from the event.
        const auto value = Clap::normalisedOf (e.index, Clap::plainValue (e.index, e.value));
        scenario.changes.push_back ({ static_cast<int> (part), e.index, value });
    }

    return HostTest::processInProcess (scenario, input, blocks);
}
} // namespace

TEST (ClapAudio, ParameterEventsTakeEffectAtTheirSample)
{
    const auto input = HostTest::drumSignal (eventSignalLength);

    for (const auto& c : eventCases)
    {
        SCOPED_TRACE (c.name);
        const auto expected = cutReference (c, input, false);
        // A control for the fixture: if events moved to their block's start gave the same bits, a
        // plug-in that ignored event times would pass the comparison below.
        EXPECT_NE (HostTest::firstBitDifference (expected, cutReference (c, input, true)), "")
            << "the fixture cannot tell an event's sample from its block's start";

        const auto render = hostRender (c, false);
        Clap::Plugin p;
        EXPECT_EQ (HostTest::firstBitDifference (expected, p.process (input, render.blocks, render.events)), "");

        // get_value on the main thread shows what the events set.
        const auto& last = c.events.back();
        EXPECT_EQ (
            p.value (static_cast<clap_id> (last.index)),
            Clap::heldAt (last.index, Clap::normalisedOf (last.index, Clap::plainValue (last.index, last.value))));
    }
}

// Whatever the host hands over, every sample of every output channel is
// written: the processed block, or silence where there is no input.
TEST (ClapAudio, EveryOutputSampleIsWritten)
{
    constexpr std::uint32_t frames = 300;
    const auto signal = HostTest::drumSignal (frames);
    // Every output buffer starts out as NaN, so a sample the plug-in leaves alone can't be
    // mistaken for silence.
    const auto nan = std::nanf ("");

    Clap::Plugin p;
    ASSERT_TRUE (p.activate (frames));
    ASSERT_TRUE (p.plugin->start_processing (p.plugin));
    const Clap::EventLists noEvents;

    // Three output channels for a stereo port: the third is silent.
    std::vector<float> left (frames, nan), right (frames, nan), third (frames, nan);
    float* outputs[] { left.data(), right.data(), third.data() };
    const float* inputs[] { signal.left.data(), signal.right.data() };
    clap_audio_buffer_t in { const_cast<float**> (inputs), nullptr, 2, 0, 0 };
    // The mask comes in with every bit set, claiming all channels constant. The plug-in has to
    // clear it, or a host could take the first sample for the whole block.
    clap_audio_buffer_t out { outputs, nullptr, 3, 0, ~0ull };
    // Holds pointers to in and out, so later changes to those two reach the plug-in without
    // building this again.
    clap_process_t process { 0, frames, nullptr, &in, &out, 1, 1, noEvents.input(), noEvents.output() };
    EXPECT_EQ (p.plugin->process (p.plugin, &process), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (out.constant_mask, 0u);

    for (std::uint32_t i = 0; i < frames; ++i)
    {
        ASSERT_FALSE (std::isnan (left[i]) || std::isnan (right[i])) << "sample " << i;
        ASSERT_EQ (third[i], 0.0f) << "sample " << i;
    }

    // No input port: the block is silence (which a new instance gives back
    // as silence).
    {
        // The first instance has already processed drums, and its history could still sound, so
        // silence is asked of a new one.
        Clap::Plugin fresh;
        ASSERT_TRUE (fresh.activate (frames));
        std::fill (left.begin(), left.end(), nan);
        std::fill (right.begin(), right.end(), nan);
        // A copy, so the call at the end of the test still has its input.
        auto noInput = process;
        noInput.audio_inputs_count = 0;
        noInput.audio_inputs = nullptr;
        EXPECT_EQ (fresh.plugin->process (fresh.plugin, &noInput), CLAP_PROCESS_CONTINUE);
        EXPECT_EQ (left, std::vector<float> (frames, 0.0f));
        EXPECT_EQ (right, std::vector<float> (frames, 0.0f));
    }

    // One output channel: not the port's shape; an error, and silence.
    std::fill (left.begin(), left.end(), nan);
    // Changes the buffer that process already points to; the input stays stereo.
    out.channel_count = 1;
    EXPECT_EQ (p.plugin->process (p.plugin, &process), CLAP_PROCESS_ERROR);
    // Even when it reports an error, the plug-in has to clear the channel it was given, or the
    // host would play whatever was in the buffer.
    EXPECT_EQ (left, std::vector<float> (frames, 0.0f));
}
