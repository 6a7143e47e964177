#pragma once

// A minimal CLAP host: loads the .clap module, calls clap_entry's init and
// factory, creates the plug-in through the factory and drives it through
// its extensions, with CLAP's own headers only.

#include "HostSupport.h"

#include <clap/clap.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace Clap
{
/** The module, loaded once for the whole program; its clap_entry's init has
    been called with the module's path. */
HostTest::LoadedModule& module();
const clap_plugin_entry_t& entry();
const clap_plugin_factory_t& factory();

/** The plug-in's ID, from the identity. */
constexpr const char* pluginId = "com.orrin-tallowe.quillanthorpe";

/** Parameter `id` takes the plain `value` from sample `time` of the block on. */
struct Event
{
    std::uint32_t time;
    clap_id id;
    double value;
};

/** The events of each block of a render: `[b]` are block b's (a block past
    the end of the list has none). */
using BlockEvents = std::vector<std::vector<Event>>;

/** An input event list over a block's events, in the order given; an
    output list that takes whatever is pushed and counts it. */
class EventLists
{
public:
    explicit EventLists (const std::vector<Event>& events = {});

    const clap_input_events_t* input() const noexcept { return &in; }
    const clap_output_events_t* output() const noexcept { return &out; }
    int pushed() const noexcept { return pushedCount; }

private:
    static std::uint32_t size (const clap_input_events_t*);
    static const clap_event_header_t* get (const clap_input_events_t*, std::uint32_t index);
    static bool tryPush (const clap_output_events_t*, const clap_event_header_t*);

    std::vector<clap_event_param_value_t> values;
    clap_input_events_t in {};
    clap_output_events_t out {};
    int pushedCount = 0;
};

/** How a stream hands bytes over: at most `bytesPerCall` per read or write;
    with `failAfter`, an error (-1) once that many bytes have passed; with
    `endless`, reads that never end (bytes 'x' after the content). */
struct StreamBehaviour
{
    std::size_t bytesPerCall = std::numeric_limits<std::size_t>::max();
    std::size_t failAfter = std::numeric_limits<std::size_t>::max();
    bool endless = false;
};

/** One plug-in instance with the host it was made for (whose params
    extension counts rescans), destroyed with the object. */
class Plugin
{
public:
    Plugin();
    ~Plugin();

    Plugin (const Plugin&) = delete;
    Plugin& operator= (const Plugin&) = delete;

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    bool activate (std::uint32_t maximumFrames = HostTest::maxBlockSize, double rate = HostTest::sampleRate);
    void deactivate();

    /** get_value; NaN when refused. */
    double value (clap_id id) const;

    /** flush with these events (their times are ignored). */
    void flush (const std::vector<Event>& events) const;

    std::vector<std::uint8_t> saveState (StreamBehaviour = {}) const;
    bool loadState (const std::vector<std::uint8_t>& bytes, StreamBehaviour = {}) const;

    /** activate (if not active) and start_processing, then the signal
        through process() block by block, each block with its events; in
        place (the same buffers for input and output) or not. */
    HostTest::StereoSignal process (const HostTest::StereoSignal& input, const std::vector<int>& blocks,
                                    const BlockEvents& events, bool inPlace = false);

    /** One process() call on a stereo pair of buffers; the host side
        allocates nothing. */
    clap_process_status processBlock (const float* const* inputs, float* const* outputs, std::uint32_t frames,
                                      const EventLists& events) const;

    int rescans() const noexcept { return rescanCount; }

    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;

private:
    static const void* hostExtension (const clap_host_t*, const char* id);
    static void rescan (const clap_host_t*, clap_param_rescan_flags);
    static void clear (const clap_host_t*, clap_id, clap_param_clear_flags);
    static void requestFlush (const clap_host_t*);
    static void request (const clap_host_t*);

    clap_host_t host {};
    clap_host_params_t hostParams {};
    int rescanCount = 0;
    bool active = false, processing = false;
    std::int64_t steadyTime = 0;
};

/** A plain value in a parameter's own unit from its normalised value, as a
    CLAP host shows it: minimum + normalised × span (0 or 1 for a switch). */
double plainValue (int index, float normalised);

/** The normalised value a parameter takes when a host sets it to `plain`:
    its place in the range, in single precision, as JUCE's linear ranges
    compute it (a switch: on from 0.5). */
float normalisedOf (int index, double plain);

/** The plain value a parameter holds at a normalised value: minimum +
    span × normalised in single precision (a switch: 0 or 1). */
double heldAt (int index, float normalised);

/** A scenario's changes as events at the start of their blocks, in plain
    values; and the scenario a host's events make of the processor's
    parameters (their normalised values as normalisedOf gives them). */
BlockEvents eventsOf (const HostTest::Scenario&);
HostTest::Scenario asSet (const HostTest::Scenario&);

/** The processor chunk inside a VST 3 state stream, located by its own
    framing: the "VC2!" block after the "VstW" and bank headers. */
std::vector<std::uint8_t> chunkInVst3State (const std::vector<std::uint8_t>& state);
} // namespace Clap
