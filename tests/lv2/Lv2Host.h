#pragma once

// A small LV2 host built on lilv, the library most LV2 hosts use: it finds the
// built bundle, reads its description, loads its module, runs it and keeps
// its state the way hosts do.

#include "HostSupport.h"

#include <lilv/lilv.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Lv2
{
constexpr const char* pluginUri = "urn:orrin-tallowe:quillanthorpe";
constexpr std::uint32_t numPorts = 14, firstParameterPort = 4, latencyPort = 13;

/** URIs to URIDs and back, as a host's urid:map and urid:unmap. */
class UridMap
{
public:
    UridMap();
    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid) const;

    LV2_URID_Map mapFeature;
    LV2_URID_Unmap unmapFeature;

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

/** The bundle under test: the one QUILLANTHORPE_TEST_LV2 names (an installed
    copy, as the package test uses), otherwise the built one. */
std::string bundlePath();

/** The lilv world with only the bundle under test loaded, and the plug-in in it. */
struct World
{
    World();
    ~World();

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    UridMap urids;
};

World& world();

/** One stored property, as the state interface hands it to the host. */
struct StoredProperty
{
    LV2_URID key = 0, type = 0;
    std::uint32_t flags = 0;
    std::vector<std::uint8_t> value;
};

/** A plug-in instance made through lilv, activated, with its control ports
    connected to `controls` (port values in plain units, starting at the
    ports' defaults) and its latency port to `latency`. */
class Instance
{
public:
    explicit Instance (bool offerUridMap = true, double rate = HostTest::sampleRate);
    ~Instance();

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    /** Runs the signal block by block, with separate or shared input and
        output buffers; the scenario's changes (normalised values, turned into
        the ports' plain values) are written to the ports before their blocks. */
    HostTest::StereoSignal process (const HostTest::Scenario&, const HostTest::StereoSignal& input,
                                    const std::vector<int>& blocks, bool inPlace);

    /** The state interface's save, with a store that keeps every property. */
    LV2_State_Status save (std::vector<StoredProperty>& stored) const;
    /** The state interface's restore, retrieving from the given properties. */
    LV2_State_Status restore (const std::vector<StoredProperty>& properties);

    /** The processor's chunk as saved through the state interface. */
    std::vector<std::uint8_t> chunk() const;

    /** lilv's state of the instance (port values and properties) as the
        Turtle text hosts keep in their sessions. */
    std::string stateText() const;
    /** Restores a state kept as Turtle text through lilv; false if lilv
        cannot read it. */
    bool restoreStateText (const std::string& text);

    LilvInstance* instance = nullptr;
    std::array<float, 9> controls {};
    float latency = -1.0f;

private:
    const LV2_State_Interface* stateInterface() const;
};

/** The plain value a port takes for the parameter `index` at a normalised
    value, and the normalised value the plug-in turns that port value into. */
float portValue (int index, float normalised);
float normalisedFromPort (int index, float portValue);
} // namespace Lv2
