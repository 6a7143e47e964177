/*
 * Loads the plug-in bundle through lilv and drives it as a host would. One shared World holds the
 * lilv world, the plug-in description and a URID map, and every Instance is created from it. An
 * Instance hands the plug-in the addresses of its own control and latency floats, so writing a
 * control is enough for the next run to see it. Audio goes through process(), while state goes
 * either straight to the plug-in's state interface or through lilv's Turtle text, where two
 * callbacks translate port symbols into controls.
 */
#include "Lv2Host.h"

#include <HostSupport.h>

#include <PluginProcessor.h>

#include <lv2/atom/atom.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace Lv2
{
// LV2 takes plain C function pointers, so the handle carries the object. It holds this object's
// own address, so a copied or moved map would still call into the old one.
UridMap::UridMap()
{
    mapFeature.handle = this;
    mapFeature.map = [] (LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<UridMap*> (handle)->map (uri);
    };

    unmapFeature.handle = this;
    unmapFeature.unmap = [] (LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        return static_cast<const UridMap*> (handle)->unmap (urid);
    };
}

LV2_URID UridMap::map (const char* uri)
{
    // IDs start at 1 because LV2 reserves 0 for "no URID". emplace leaves an existing entry alone,
    // so mapping A, B, A gives 1, 2, 1.
    const auto [it, added] = ids.emplace (uri, static_cast<LV2_URID> (uris.size() + 1));

    if (added)
        uris.push_back (uri);

    return it->second;
}

const char* UridMap::unmap (LV2_URID urid) const
{
    // ID n sits at uris[n - 1]; 0 and IDs not yet handed out give null. The text stays owned by
    // the map.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

std::string bundlePath() { return HostTest::modulePath ("QUILLANTHORPE_TEST_LV2", QUILLANTHORPE_LV2_BUNDLE); }

World::World()
{
    world = lilv_world_new();

    // lilv expects a bundle URI to end in a slash, since it names a directory.
    auto* bundle = lilv_new_file_uri (world, nullptr, (bundlePath() + "/").c_str());
    lilv_world_load_bundle (world, bundle);
    lilv_node_free (bundle);

    auto* uri = lilv_new_uri (world, pluginUri);
    // The plug-in belongs to the lilv world and is not freed separately; the URI node is needed
    // only for this lookup.
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    lilv_node_free (uri);

    if (plugin == nullptr)
        throw std::runtime_error ("the bundle does not describe the plug-in");
}

World::~World() { lilv_world_free (world); }

World& world()
{
    // Built on the first call and shared from then on, so a URID means the same thing to all
    // instances and properties saved by one can be restored into another.
    static World w;
    return w;
}

namespace
{
std::unique_ptr<QuillanthorpeAudioProcessor> referenceProcessor()
{
    return std::make_unique<QuillanthorpeAudioProcessor>();
}

// Called by lilv for a port while it builds a state. Size and type are written only when a value
// is returned.
const void* portValueForLilv (const char* symbol, void* userData, std::uint32_t* size, std::uint32_t* type)
{
    auto& self = *static_cast<Instance*> (userData);
    auto* symbolNode = lilv_new_string (world().world, symbol);
    const auto* port = lilv_plugin_get_port_by_symbol (world().plugin, symbolNode);
    lilv_node_free (symbolNode);

    if (port == nullptr)
        return nullptr;

    const auto index = lilv_port_get_index (world().plugin, port);

    // Ports 4 to 12 are controls 0 to 8, so port 6 reads controls[2]. Audio ports and the latency
    // output have no value to save. The check must come before the subtraction, which is unsigned.
    if (index < firstParameterPort || index >= latencyPort)
        return nullptr;

    *size = sizeof (float);
    *type = world().urids.map (LV2_ATOM__Float);
    return &self.controls[index - firstParameterPort];
}

void setPortValueFromLilv (const char* symbol, void* userData, const void* value, std::uint32_t size,
                           std::uint32_t type)
{
    auto& self = *static_cast<Instance*> (userData);
    auto* symbolNode = lilv_new_string (world().world, symbol);
    const auto* port = lilv_plugin_get_port_by_symbol (world().plugin, symbolNode);
    lilv_node_free (symbolNode);

    // Only a float is accepted; an unknown symbol, another size or another type leaves the control
    // as it was.
    if (port == nullptr || size != sizeof (float) || type != world().urids.map (LV2_ATOM__Float))
        return;

    const auto index = lilv_port_get_index (world().plugin, port);

    if (index >= firstParameterPort && index < latencyPort)
        std::memcpy (&self.controls[index - firstParameterPort], value, sizeof (float));
}
} // namespace

// Float parameters are converted through their own range; other parameters use the same 0 to 1
// value on the port.
float portValue (int index, float normalised)
{
    auto processor = referenceProcessor();
    auto* parameter = processor->getParameters()[index];

    if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (parameter))
        return f->convertFrom0to1 (normalised);

    return normalised;
}

// The reverse of portValue(). A value sent through both may come back slightly rounded, which is
// why bit-exact comparisons feed the reference processor the result of the round trip.
float normalisedFromPort (int index, float value)
{
    auto processor = referenceProcessor();
    auto* parameter = processor->getParameters()[index];

    if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (parameter))
        return f->convertTo0to1 (value);

    return value;
}

Instance::Instance (bool offerUridMap, double rate)
{
    auto& w = world();
    LV2_Feature mapFeature { LV2_URID__map, &w.urids.mapFeature };
    // Feature lists end with a null pointer, so offering nothing is a list holding only that
    // terminator.
    const LV2_Feature* withMap[] { &mapFeature, nullptr };
    const LV2_Feature* withoutFeatures[] { nullptr };

    instance = lilv_plugin_instantiate (w.plugin, rate, offerUridMap ? withMap : withoutFeatures);

    if (instance == nullptr)
        throw std::runtime_error ("lilv could not instantiate the plug-in");

    // Indexed by port number over all ports, hence the offset when the controls are filled.
    std::array<float, numPorts> defaults {};
    lilv_plugin_get_port_ranges_float (w.plugin, nullptr, nullptr, defaults.data());

    for (std::uint32_t i = 0; i < controls.size(); ++i)
    {
        controls[i] = defaults[firstParameterPort + i];
        lilv_instance_connect_port (instance, firstParameterPort + i, &controls[i]);
    }

    lilv_instance_connect_port (instance, latencyPort, &latency);
    lilv_instance_activate (instance);
}

Instance::~Instance()
{
    // LV2 requires an activated instance to be deactivated before it is cleaned up.
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
}

HostTest::StereoSignal Instance::process (const HostTest::Scenario& scenario, const HostTest::StereoSignal& input,
                                          const std::vector<int>& blocks, bool inPlace)
{
    // Output starts as a copy of the input, so in-place runs read and overwrite the same samples,
    // while separate runs read from source. The block sizes must not add up to more than the
    // signal's length.
    auto output = input;
    auto source = input;
    std::size_t position = 0;

    for (int b = 0; b < static_cast<int> (blocks.size()); ++b)
    {
        // Changes apply in list order, so the last one for a port wins within a block. Controls
        // keep their values after the call, and a later process() starts from them.
        for (const auto& change : scenario.changes)
            if (change.beforeBlock == b)
                controls[static_cast<std::size_t> (change.index)] = portValue (change.index, change.value);

        float* in[] { (inPlace ? output : source).left.data() + position,
                      (inPlace ? output : source).right.data() + position };
        float* out[] { output.left.data() + position, output.right.data() + position };

        // Inputs are ports 0 and 1, outputs 2 and 3. They are reconnected for each block because
        // the position moves: with blocks of 256 and 128, the second starts at sample 256.
        for (std::uint32_t channel = 0; channel < 2; ++channel)
        {
            lilv_instance_connect_port (instance, channel, in[channel]);
            lilv_instance_connect_port (instance, 2 + channel, out[channel]);
        }

        lilv_instance_run (instance, static_cast<std::uint32_t> (blocks[static_cast<std::size_t> (b)]));
        position += static_cast<std::size_t> (blocks[static_cast<std::size_t> (b)]);
    }

    return output;
}

const LV2_State_Interface* Instance::stateInterface() const
{
    return static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
}

LV2_State_Status Instance::save (std::vector<StoredProperty>& stored) const
{
    const auto* state = stateInterface();

    if (state == nullptr)
        throw std::runtime_error ("no state interface");

    // The lambda captures nothing so that it converts to a C callback; the vector arrives through
    // the handle. Bytes are copied because the plug-in's pointer need only be valid during the
    // call.
    auto store = [] (LV2_State_Handle handle, std::uint32_t key, const void* value, std::size_t size,
                     std::uint32_t type, std::uint32_t flags)
    {
        const auto* bytes = static_cast<const std::uint8_t*> (value);
        static_cast<std::vector<StoredProperty>*> (handle)->push_back ({ key, type, flags, { bytes, bytes + size } });
        return LV2_STATE_SUCCESS;
    };

    return state->save (lilv_instance_get_handle (instance), store, &stored, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                        nullptr);
}

LV2_State_Status Instance::restore (const std::vector<StoredProperty>& properties)
{
    const auto* state = stateInterface();

    if (state == nullptr)
        throw std::runtime_error ("no state interface");

    auto retrieve = [] (LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                        std::uint32_t* flags) -> const void*
    {
        // The first property with the key wins. Null means the key is absent, so a present but
        // empty value must return a real address with size 0.
        for (const auto& p : *static_cast<const std::vector<StoredProperty>*> (handle))
        {
            if (p.key == key)
            {
                *size = p.value.size();
                *type = p.type;
                *flags = p.flags;
                static const std::uint8_t nothing = 0; // an empty value still has an address
                return p.value.empty() ? &nothing : p.value.data();
            }
        }

        return nullptr;
    };

    return state->restore (lilv_instance_get_handle (instance), retrieve,
                           const_cast<std::vector<StoredProperty>*> (&properties), 0, nullptr);
}

std::vector<std::uint8_t> Instance::chunk() const
{
    std::vector<StoredProperty> stored;

    // An empty result covers a failed save as well as any number of properties other than one.
    if (save (stored) != LV2_STATE_SUCCESS || stored.size() != 1)
        return {};

    return stored.front().value;
}

std::string Instance::stateText() const
{
    auto& w = world();
    // lilv calls the plug-in's save itself and asks portValueForLilv for the port values.
    auto* state = lilv_state_new_from_instance (w.plugin, instance, &w.urids.mapFeature, nullptr, nullptr, nullptr,
                                                nullptr, portValueForLilv, const_cast<Instance*> (this),
                                                LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);

    if (state == nullptr)
        return {};

    char* text = lilv_state_to_string (w.world, &w.urids.mapFeature, &w.urids.unmapFeature, state,
                                       "urn:quillanthorpe-tests:state", nullptr);
    std::string result = text != nullptr ? text : "";
    lilv_free (text);
    lilv_state_free (state);
    return result;
}

bool Instance::restoreStateText (const std::string& text)
{
    auto& w = world();
    auto* state = lilv_state_new_from_string (w.world, &w.urids.mapFeature, text.c_str());

    if (state == nullptr)
        return false;

    // True means only that the text could be parsed: the plug-in may still ignore the chunk in it.
    // Restored port values land in controls and reach the plug-in at the next run.
    lilv_state_restore (state, instance, setPortValueFromLilv, this, 0, nullptr);
    lilv_state_free (state);
    return true;
}
} // namespace Lv2
