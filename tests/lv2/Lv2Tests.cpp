// The LV2 bundle as an LV2 host sees it through lilv: its description, its
// module's exports, audio, and state kept through the state interface.

#include "HostParameterOrder.h"
#include "Lv2Host.h"
#include "PartitionSchedule.h"

#include <PluginProcessor.h>

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/port-props/port-props.h>
#include <lv2/units/units.h>

#include <cstdio>
#include <set>

using Lv2::Instance;

namespace
{
using namespace HostParameterOrder;

struct Node
{
    explicit Node (LilvNode* n) : node (n) {}
    ~Node() { lilv_node_free (node); }
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    LilvNode* node;
};

Node uri (const char* text) { return Node (lilv_new_uri (Lv2::world().world, text)); }

bool portIs (const LilvPort* port, const char* classUri)
{
    const Node n = uri (classUri);
    return lilv_port_is_a (Lv2::world().plugin, port, n.node);
}

bool portHas (const LilvPort* port, const char* propertyUri)
{
    const Node n = uri (propertyUri);
    return lilv_port_has_property (Lv2::world().plugin, port, n.node);
}

std::string portString (const LilvNode* node) { return node != nullptr ? lilv_node_as_string (node) : ""; }

// The scenario as the reference processor sees it: each change is the
// normalised value the port's plain value stands for.
HostTest::Scenario asPortValuesGive (const HostTest::Scenario& scenario)
{
    auto result = scenario;

    for (auto& change : result.changes)
        change.value = Lv2::normalisedFromPort (change.index, Lv2::portValue (change.index, change.value));

    return result;
}

std::vector<std::uint8_t> chunkOf (const std::string& text) { return { text.begin(), text.end() }; }
} // namespace

TEST (Lv2Bundle, DescribesThePluginWithItsNameMaintainerAndFeatures)
{
    const auto* plugin = Lv2::world().plugin;

    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_get_uri (plugin)), "urn:orrin-tallowe:quillanthorpe");
    EXPECT_TRUE (lilv_plugin_verify (plugin));

    const Node name (lilv_plugin_get_name (plugin));
    EXPECT_EQ (portString (name.node), "Quillanthorpe");
    const Node author (lilv_plugin_get_author_name (plugin));
    EXPECT_EQ (portString (author.node), "Orrin Tallowe");

    EXPECT_EQ (lilv_plugin_get_num_ports (plugin), Lv2::numPorts);

    // A host that offers no feature at all can run it (lv2apply offers none).
    auto* required = lilv_plugin_get_required_features (plugin);
    EXPECT_EQ (lilv_nodes_size (required), 0u);
    lilv_nodes_free (required);

    const Node stateInterface = uri (LV2_STATE__interface);
    EXPECT_TRUE (lilv_plugin_has_extension_data (plugin, stateInterface.node));

    EXPECT_TRUE (lilv_plugin_has_latency (plugin));
    EXPECT_EQ (lilv_plugin_get_latency_port_index (plugin), Lv2::latencyPort);
}

TEST (Lv2Bundle, ModuleExportsItsDescriptorAndNothingElse)
{
    const auto* binary = lilv_node_get_path (lilv_plugin_get_library_uri (Lv2::world().plugin), nullptr);
    ASSERT_NE (binary, nullptr);
    EXPECT_EQ (HostTest::exportedSymbols (binary), (std::set<std::string> { "lv2_descriptor" }));
    lilv_free (const_cast<char*> (binary));
}

// Stereo audio ports, the nine parameters as control ports with the
// processor's IDs, names, ranges and defaults, and the latency port.
TEST (Lv2Bundle, PortsMatchTheProcessorsParameters)
{
    const auto* plugin = Lv2::world().plugin;
    const char* audioSymbols[] { "in_left", "in_right", "out_left", "out_right" };

    for (std::uint32_t i = 0; i < 4; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        ASSERT_NE (port, nullptr);
        EXPECT_TRUE (portIs (port, LV2_CORE__AudioPort)) << i;
        EXPECT_TRUE (portIs (port, i < 2 ? LV2_CORE__InputPort : LV2_CORE__OutputPort)) << i;
        EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (plugin, port)), audioSymbols[i]);
    }

    QuillanthorpeAudioProcessor processor;
    std::vector<float> minimum (Lv2::numPorts), maximum (Lv2::numPorts), defaults (Lv2::numPorts);
    lilv_plugin_get_port_ranges_float (plugin, minimum.data(), maximum.data(), defaults.data());

    for (int p = 0; p < 9; ++p)
    {
        auto* parameter = processor.getParameters()[p];
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        ASSERT_NE (withId, nullptr);
        SCOPED_TRACE (withId->paramID.toStdString());

        const auto index = Lv2::firstParameterPort + static_cast<std::uint32_t> (p);
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        ASSERT_NE (port, nullptr);
        EXPECT_TRUE (portIs (port, LV2_CORE__ControlPort));
        EXPECT_TRUE (portIs (port, LV2_CORE__InputPort));
        EXPECT_EQ (portString (lilv_port_get_symbol (plugin, port)), withId->paramID.toStdString());
        const Node name (lilv_port_get_name (plugin, port));
        EXPECT_EQ (portString (name.node), parameter->getName (1024).toStdString());

        if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (parameter))
        {
            EXPECT_EQ (minimum[index], f->getNormalisableRange().start);
            EXPECT_EQ (maximum[index], f->getNormalisableRange().end);
            EXPECT_EQ (defaults[index], f->get());
            EXPECT_FALSE (portHas (port, LV2_CORE__toggled));
        }
        else
        {
            EXPECT_EQ (minimum[index], 0.0f);
            EXPECT_EQ (maximum[index], 1.0f);
            EXPECT_EQ (defaults[index], parameter->getDefaultValue());
            EXPECT_TRUE (portHas (port, LV2_CORE__toggled));
        }
    }

    const auto* latency = lilv_plugin_get_port_by_index (plugin, Lv2::latencyPort);
    ASSERT_NE (latency, nullptr);
    EXPECT_TRUE (portIs (latency, LV2_CORE__ControlPort));
    EXPECT_TRUE (portIs (latency, LV2_CORE__OutputPort));
    EXPECT_TRUE (portHas (latency, LV2_CORE__reportsLatency));
}

// What a host shows for a port value: the continuous ports render with the
// format their unit gives ("%.2f", no unit symbol), the switches with the
// labels of their scale points; the same texts as the VST formats show.
TEST (Lv2Bundle, PortTextIsTwoDecimalsOrOnOff)
{
    auto& w = Lv2::world();
    const Node unitProperty = uri (LV2_UNITS__unit);
    const Node renderProperty = uri (LV2_UNITS__render);
    const Node symbolProperty = uri (LV2_UNITS__symbol);

    for (const auto& t : HostTest::parameterTexts())
    {
        const auto* port =
            lilv_plugin_get_port_by_index (w.plugin, Lv2::firstParameterPort + static_cast<std::uint32_t> (t.index));
        ASSERT_NE (port, nullptr);
        const auto value = Lv2::portValue (t.index, t.normalised);
        SCOPED_TRACE (std::to_string (t.index) + " at " + std::to_string (value));

        if (portHas (port, LV2_CORE__toggled))
        {
            if (value != 0.0f && value != 1.0f)
                continue; // toggles take 0 or 1 from hosts

            auto* points = lilv_port_get_scale_points (w.plugin, port);
            std::string label;

            LILV_FOREACH (scale_points, i, points)
            {
                const auto* point = lilv_scale_points_get (points, i);
                if (lilv_node_as_float (lilv_scale_point_get_value (point)) == value)
                    label = lilv_node_as_string (lilv_scale_point_get_label (point));
            }

            lilv_scale_points_free (points);
            EXPECT_EQ (label, t.text);
            continue;
        }

        auto* units = lilv_port_get_value (w.plugin, port, unitProperty.node);
        ASSERT_EQ (lilv_nodes_size (units), 1u);
        const auto* unit = lilv_nodes_get_first (units);
        const Node render (lilv_world_get (w.world, unit, renderProperty.node, nullptr));
        const Node symbol (lilv_world_get (w.world, unit, symbolProperty.node, nullptr));
        lilv_nodes_free (units);

        ASSERT_NE (render.node, nullptr);
        EXPECT_EQ (symbol.node, nullptr) << "no unit symbol: labels stay empty";

        char text[64] {};
        std::snprintf (text, sizeof (text), lilv_node_as_string (render.node), static_cast<double> (value));
        EXPECT_EQ (std::string (text), t.text);
    }
}

// Audio through the module, loaded by lilv, with parameter changes through the
// control ports between blocks: bit for bit what processBlock gives, with
// shared and with separate input and output buffers.
TEST (Lv2Audio, MatchesTheProcessorBitForBit)
{
    const HostTest::Scenario scenarios[] {
        { "HQ on, threshold and ghosts change between blocks", { { 3, gateThr, 0.75f }, { 3, mixGhosts, 0.2f } } },
        { "HQ off, release, pops and boost change",
          { { 0, hq, 0.0f }, { 2, gateRel, 0.6f }, { 7, mixPops, 0.3f }, { 7, trimOut, 0.25f } } },
        { "HQ switched off and on, input trim, clipper off",
          { { 0, trimInput, 0.7f }, { 0, clipOutput, 0.0f }, { 4, hq, 0.0f }, { 8, hq, 1.0f }, { 8, gateThr, 0.3f } } },
        { "Bypass on and off", { { 5, bypassed, 1.0f }, { 9, bypassed, 0.0f }, { 9, gateThr, 0.9f } } },
    };

    const auto input = HostTest::drumSignal (12000);
    const auto blocks = HostTest::unevenBlocks (input.size());

    for (const auto& scenario : scenarios)
    {
        SCOPED_TRACE (scenario.name);
        const auto expected = HostTest::processInProcess (asPortValuesGive (scenario), input, blocks);
        EXPECT_NE (HostTest::firstBitDifference (input, expected), "");

        for (const bool inPlace : { false, true })
        {
            Instance instance;
            EXPECT_EQ (HostTest::firstBitDifference (expected, instance.process (scenario, input, blocks, inPlace)), "")
                << (inPlace ? "in place" : "separate buffers");
            EXPECT_EQ (instance.latency, 0.0f);
        }
    }
}

// The output does not depend on how the host cuts the stream into blocks:
// every partition of the test material (one frame at a time, as lv2apply
// runs, up to 65536, fixed and irregular, cut where a port moves) gives the
// same bits through run() as blocks of 512.
TEST (Lv2Audio, EveryPartitionGivesTheSameBits)
{
    for (const auto& piece : HostTest::partitionPieces())
    {
        const auto total = piece.signal.size();

        for (const auto& timed : TestPartitions::scenarios())
        {
            SCOPED_TRACE (piece.name + ", " + timed.name);
            const auto reference = HostTest::schedule (TestPartitions::reference(), timed, total);
            const auto expected = Instance().process (reference.scenario, piece.signal, reference.blocks, false);
            ASSERT_NE (HostTest::firstBitDifference (piece.signal, expected), "")
                << "the scenario must change the signal";

            for (const auto& partition : TestPartitions::all())
            {
                const auto s = HostTest::schedule (partition, timed, total);
                EXPECT_EQ (HostTest::firstBitDifference (expected,
                                                         Instance().process (s.scenario, piece.signal, s.blocks, true)),
                           "")
                    << "blocks of " << partition.name;
            }
        }
    }
}

// The state interface stores exactly the chunk the VST formats store, under
// one key, as a portable chunk of plain data; a fresh instance restored from it
// saves the same chunk again and sounds the same.
TEST (Lv2State, SavesTheProcessorsChunkAndRestoresIt)
{
    const HostTest::Scenario settings {
        "settings", { { 0, gateThr, 0.25f }, { 0, hq, 0.0f }, { 0, mixPops, 0.6f }, { 0, trimOut, 0.1f } }
    };
    const auto input = HostTest::drumSignal (4000);
    const std::vector<int> oneBlock { 256 };

    Instance source;
    source.process (settings, HostTest::drumSignal (256), oneBlock, false);

    std::vector<Lv2::StoredProperty> stored;
    ASSERT_EQ (source.save (stored), LV2_STATE_SUCCESS);
    ASSERT_EQ (stored.size(), 1u);
    EXPECT_STREQ (Lv2::world().urids.unmap (stored[0].key), "urn:orrin-tallowe:quillanthorpe:chunk");
    EXPECT_STREQ (Lv2::world().urids.unmap (stored[0].type), LV2_ATOM__Chunk);
    EXPECT_EQ (stored[0].flags, static_cast<std::uint32_t> (LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE));

    std::vector<std::pair<int, float>> values;
    for (const auto& change : asPortValuesGive (settings).changes)
        values.emplace_back (change.index, change.value);
    EXPECT_EQ (stored[0].value, HostTest::inProcessState (values));

    Instance restored;
    ASSERT_EQ (restored.restore (stored), LV2_STATE_SUCCESS);
    EXPECT_EQ (restored.chunk(), stored[0].value);

    // The host restores its control ports beside the chunk; then the instance
    // sounds as the settings do.
    restored.controls = source.controls;
    const HostTest::Scenario none { "no changes", {} };
    const auto blocks = HostTest::unevenBlocks (input.size());
    const auto expected = HostTest::processInProcess (asPortValuesGive (settings), input, blocks);
    EXPECT_EQ (HostTest::firstBitDifference (expected, restored.process (none, input, blocks, false)), "");
    EXPECT_EQ (restored.chunk(), stored[0].value);
}

// The control ports are the host's: after a restore, a port the host sets to
// another value than the restored one takes effect at the next block, and
// ports left at the restored values change nothing.
TEST (Lv2State, PortsMovedAfterARestoreTakeEffect)
{
    const HostTest::Scenario settings { "settings", { { 0, gateThr, 0.25f }, { 0, mixPops, 0.6f } } };
    Instance source;
    source.process (settings, HostTest::drumSignal (64), { 64 }, false);
    std::vector<Lv2::StoredProperty> stored;
    ASSERT_EQ (source.save (stored), LV2_STATE_SUCCESS);

    Instance restored;
    ASSERT_EQ (restored.restore (stored), LV2_STATE_SUCCESS);
    restored.controls = source.controls;

    const HostTest::Scenario moved { "threshold moved", { { 0, gateThr, 0.75f } } };
    const auto input = HostTest::drumSignal (3000);
    const auto blocks = HostTest::unevenBlocks (input.size());
    HostTest::Scenario reference = asPortValuesGive (settings);
    reference.changes.push_back (asPortValuesGive (moved).changes.front());

    EXPECT_EQ (HostTest::firstBitDifference (HostTest::processInProcess (reference, input, blocks),
                                             restored.process (moved, input, blocks, false)),
               "");
}

// Hosts keep state as Turtle text through lilv (the chunk as base64 beside the
// port values); a session reloaded from that text gives the same chunk.
TEST (Lv2State, RoundTripThroughLilvStateText)
{
    const HostTest::Scenario settings { "settings",
                                        { { 0, gateRel, 0.4f }, { 0, clipOutput, 0.0f }, { 0, mixGhosts, 0.3f } } };

    Instance source;
    source.process (settings, HostTest::drumSignal (128), { 128 }, false);
    const auto text = source.stateText();
    ASSERT_NE (text, "");
    EXPECT_NE (text.find ("urn:orrin-tallowe:quillanthorpe:chunk"), std::string::npos) << text;

    Instance restored;
    ASSERT_TRUE (restored.restoreStateText (text));
    EXPECT_EQ (restored.chunk(), source.chunk());
    EXPECT_EQ (restored.controls, source.controls) << "lilv restores the port values too";
}

// A chunk the processor cannot read, a property of another type, or no
// property at all leaves every parameter as it was.
TEST (Lv2State, BadStateIsIgnored)
{
    const HostTest::Scenario settings { "settings", { { 0, gateThr, 0.8f }, { 0, hq, 0.0f }, { 0, trimInput, 0.2f } } };

    Instance instance;
    instance.process (settings, HostTest::drumSignal (64), { 64 }, false);
    const auto before = instance.chunk();
    ASSERT_FALSE (before.empty());

    auto& urids = Lv2::world().urids;
    const auto key = urids.map ("urn:orrin-tallowe:quillanthorpe:chunk");
    const auto chunkType = urids.map (LV2_ATOM__Chunk);
    const auto defaultChunk = HostTest::inProcessState();
    const std::vector<std::uint8_t> truncated (defaultChunk.begin(),
                                               defaultChunk.begin() + static_cast<long> (defaultChunk.size() / 2));

    const struct
    {
        const char* what;
        std::vector<Lv2::StoredProperty> properties;
        LV2_State_Status status;
    } cases[] {
        { "garbage chunk", { { key, chunkType, 0, chunkOf ("not a state at all") } }, LV2_STATE_SUCCESS },
        { "empty chunk", { { key, chunkType, 0, {} } }, LV2_STATE_SUCCESS },
        { "truncated chunk", { { key, chunkType, 0, truncated } }, LV2_STATE_SUCCESS },
        { "chunk of another plug-in",
          { { key, chunkType, 0, chunkOf ("<OtherSettings gateThr=\"0.1\"/>") } },
          LV2_STATE_SUCCESS },
        { "valid chunk typed as a string",
          { { key, urids.map (LV2_ATOM__String), 0, defaultChunk } },
          LV2_STATE_ERR_BAD_TYPE },
        { "valid chunk under another key",
          { { urids.map ("urn:orrin-tallowe:other"), chunkType, 0, defaultChunk } },
          LV2_STATE_ERR_NO_PROPERTY },
        { "no property", {}, LV2_STATE_ERR_NO_PROPERTY },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (instance.restore (c.properties), c.status);
        EXPECT_EQ (instance.chunk(), before);
    }

    // The same through lilv: a session whose chunk is not a state.
    auto text = instance.stateText();
    const auto start = text.find ("\"\"\"", text.find ("urn:orrin-tallowe:quillanthorpe:chunk"));
    const auto end = text.find ("\"\"\"^^xsd:base64Binary", start + 3);
    ASSERT_NE (end, std::string::npos) << text;
    text.replace (start + 3, end - start - 3, "Z2FyYmFnZQ=="); // "garbage"
    ASSERT_TRUE (instance.restoreStateText (text));
    EXPECT_EQ (instance.chunk(), before);
}

// Without urid:map (lv2apply offers no feature) the plug-in runs, and its
// state interface declines.
TEST (Lv2State, WithoutUridMapTheStateInterfaceDeclines)
{
    Instance instance (false);
    std::vector<Lv2::StoredProperty> stored;
    EXPECT_EQ (instance.save (stored), LV2_STATE_ERR_NO_FEATURE);
    EXPECT_TRUE (stored.empty());
    EXPECT_EQ (instance.restore ({}), LV2_STATE_ERR_NO_FEATURE);

    const auto input = HostTest::drumSignal (3000);
    const auto blocks = HostTest::unevenBlocks (input.size());
    const HostTest::Scenario none { "defaults", {} };
    EXPECT_EQ (HostTest::firstBitDifference (HostTest::processInProcess (none, input, blocks),
                                             instance.process (none, input, blocks, true)),
               "");
}
