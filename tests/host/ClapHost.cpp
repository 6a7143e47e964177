/*
 * Plays the host's side of CLAP against the real module: the entry is initialised on first use, a
 * Plugin takes its instance from the factory, and events and state travel through C callbacks that
 * find their C++ object again through ctx or host_data. An instance goes through activate,
 * start_processing and process, and its destructor unwinds these steps in reverse. The conversions
 * at the end turn normalised scenario values into CLAP's plain values and back in the same
 * precision as the plug-in, so that renders can be compared bit for bit.
 */
#include "ClapHost.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace Clap
{
HostTest::LoadedModule& module()
{
    static HostTest::LoadedModule loaded (HostTest::modulePath ("QUILLANTHORPE_TEST_CLAP", QUILLANTHORPE_CLAP_MODULE));
    return loaded;
}

const clap_plugin_entry_t& entry()
{
    // The lambda runs on the first call, so init is called once. If it throws, the static stays
    // uninitialised and the next call tries again.
    static const clap_plugin_entry_t& initialised = []() -> const clap_plugin_entry_t&
    {
        const auto* found = static_cast<const clap_plugin_entry_t*> (module().symbol ("clap_entry"));

        if (found == nullptr || ! found->init (module().getPath().c_str()))
            throw std::runtime_error ("the module's clap_entry is missing or its init failed");

        return *found;
    }();
    return initialised;
}

const clap_plugin_factory_t& factory()
{
    // Asking through entry() ensures that init has succeeded before get_factory is called, as CLAP
    // requires.
    const auto* found = static_cast<const clap_plugin_factory_t*> (entry().get_factory (CLAP_PLUGIN_FACTORY_ID));

    if (found == nullptr)
        throw std::runtime_error ("the module has no plug-in factory");

    return *found;
}

//==============================================================================
EventLists::EventLists (const std::vector<Event>& events)
{
    for (const auto& e : events)
    {
        clap_event_param_value_t v {};
        v.header = { sizeof (v), e.time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        v.param_id = e.id;
        // -1 is CLAP's wildcard: the value is for the parameter as a whole, not for one note,
        // port, channel or key.
        v.note_id = -1;
        v.port_index = -1;
        v.channel = -1;
        v.key = -1;
        v.value = e.value;
        values.push_back (v);
    }

    in = { this, size, get };
    // Both lists carry this object's address as ctx, so it has to stay where it was built while a
    // plug-in reads them.
    out = { this, tryPush };
}

std::uint32_t EventLists::size (const clap_input_events_t* list)
{
    return static_cast<std::uint32_t> (static_cast<const EventLists*> (list->ctx)->values.size());
}

const clap_event_header_t* EventLists::get (const clap_input_events_t* list, std::uint32_t index)
{
    const auto& values = static_cast<const EventLists*> (list->ctx)->values;
    // The header is the event's first member, so the plug-in can cast this pointer back to the
    // whole parameter event. An index past the end gives null.
    return index < values.size() ? &values[index].header : nullptr;
}

bool EventLists::tryPush (const clap_output_events_t* list, const clap_event_header_t*)
{
    // ctx is a plain void pointer, so the count can rise although the list is const. The pushed
    // event itself is not kept.
    ++static_cast<EventLists*> (list->ctx)->pushedCount;
    return true;
}

//==============================================================================
namespace
{
struct OutputStream
{
    std::vector<std::uint8_t> bytes;
    StreamBehaviour behaviour;

    static std::int64_t write (const clap_ostream_t* stream, const void* buffer, std::uint64_t size)
    {
        auto& self = *static_cast<OutputStream*> (stream->ctx);

        // The limit is checked before a write, not within it: with 5 bytes per call and failAfter
        // 20, four writes pass and the fifth returns -1.
        if (self.bytes.size() >= self.behaviour.failAfter)
            return -1;

        // Taking less than was offered is legal in CLAP; the writer has to come back with the
        // rest.
        const auto n = std::min<std::uint64_t> (size, self.behaviour.bytesPerCall);
        const auto* data = static_cast<const std::uint8_t*> (buffer);
        self.bytes.insert (self.bytes.end(), data, data + n);
        return static_cast<std::int64_t> (n);
    }
};

// Refers to the caller's bytes without copying them, so they must outlive the load.
struct InputStream
{
    const std::vector<std::uint8_t>& bytes;
    StreamBehaviour behaviour;
    std::size_t position = 0;

    static std::int64_t read (const clap_istream_t* stream, void* buffer, std::uint64_t size)
    {
        auto& self = *static_cast<InputStream*> (stream->ctx);

        if (self.position >= self.behaviour.failAfter)
            return -1;

        const auto n = std::min<std::uint64_t> (size, self.behaviour.bytesPerCall);
        auto* out = static_cast<std::uint8_t*> (buffer);
        std::uint64_t done = 0;

        // At the end of the content this returns what it has, then 0, which is CLAP's end of
        // stream. The position also counts the endless 'x' bytes, so failAfter applies to those
        // too.
        for (; done < n; ++done, ++self.position)
        {
            if (self.position < self.bytes.size())
                out[done] = self.bytes[self.position];
            else if (self.behaviour.endless)
                out[done] = 'x';
            else
                break;
        }

        return static_cast<std::int64_t> (done);
    }
};
} // namespace

Plugin::Plugin()
{
    // Filled before the plug-in exists, because it may ask for the host's params extension as
    // early as its init. Both structs are members since the plug-in keeps pointers to them for its
    // whole life.
    hostParams = { rescan, clear, requestFlush };
    host = {
        CLAP_VERSION_INIT, this, "Quillanthorpe host test", "", "", "1", hostExtension, request, request, request
    };
    plugin = factory().create_plugin (&factory(), &host, pluginId);

    if (plugin == nullptr || ! plugin->init (plugin))
        throw std::runtime_error ("the factory made no plug-in, or its init failed");

    // CLAP allows get_extension only after init has been called, so these lines can't move up.
    params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);

    if (params == nullptr || state == nullptr)
        throw std::runtime_error ("the plug-in has no params or state extension");
}

// CLAP fixes this order: processing stops before deactivation, and an instance is deactivated
// before it is destroyed.
Plugin::~Plugin()
{
    if (processing)
        plugin->stop_processing (plugin);

    deactivate();
    plugin->destroy (plugin);
}

const void* Plugin::hostExtension (const clap_host_t* h, const char* id)
{
    auto& self = *static_cast<Plugin*> (h->host_data);
    // Null tells the plug-in that this host lacks the extension.
    return std::strcmp (id, CLAP_EXT_PARAMS) == 0 ? &self.hostParams : nullptr;
}

void Plugin::rescan (const clap_host_t* h, clap_param_rescan_flags)
{
    ++static_cast<Plugin*> (h->host_data)->rescanCount;
}
void Plugin::clear (const clap_host_t*, clap_id, clap_param_clear_flags) {}
void Plugin::requestFlush (const clap_host_t*) {}
// Stands in for request_restart, request_process and request_callback alike; the host carries out
// none of them.
void Plugin::request (const clap_host_t*) {}

bool Plugin::activate (std::uint32_t maximumFrames, double rate)
{
    // While active, a further call returns true and ignores its arguments. To change the rate or
    // the block size, call deactivate first.
    if (! active)
        active = plugin->activate (plugin, rate, 1, maximumFrames);

    return active;
}

void Plugin::deactivate()
{
    if (active)
        plugin->deactivate (plugin);

    active = false;
}

double Plugin::value (clap_id id) const
{
    double v = 0.0;
    return params->get_value (plugin, id, &v) ? v : std::nan ("");
}

void Plugin::flush (const std::vector<Event>& events) const
{
    const EventLists lists (events);
    params->flush (plugin, lists.input(), lists.output());
}

std::vector<std::uint8_t> Plugin::saveState (StreamBehaviour behaviour) const
{
    OutputStream out { {}, behaviour };
    const clap_ostream_t stream { &out, OutputStream::write };

    // A refused save gives an empty vector, even when some bytes had been written before the
    // error.
    if (! state->save (plugin, &stream))
        return {};

    return out.bytes;
}

bool Plugin::loadState (const std::vector<std::uint8_t>& bytes, StreamBehaviour behaviour) const
{
    InputStream in { bytes, behaviour };
    const clap_istream_t stream { &in, InputStream::read };
    return state->load (plugin, &stream);
}

clap_process_status Plugin::processBlock (const float* const* inputs, float* const* outputs, std::uint32_t frames,
                                          const EventLists& events) const
{
    // CLAP uses one buffer type for both directions, so const is cast away to fit the input in.
    // The final 0 is the constant mask: no channel is declared constant.
    clap_audio_buffer_t in { const_cast<float**> (inputs), nullptr, 2, 0, 0 };
    clap_audio_buffer_t out { const_cast<float**> (outputs), nullptr, 2, 0, 0 };
    const clap_process_t process { steadyTime, frames, nullptr, &in, &out, 1, 1, events.input(), events.output() };
    return plugin->process (plugin, &process);
}

// The instance stays active and processing afterwards, so a second call continues the same stream
// with the plug-in's state as the first left it.
HostTest::StereoSignal Plugin::process (const HostTest::StereoSignal& input, const std::vector<int>& blocks,
                                        const BlockEvents& events, bool inPlace)
{
    if (! activate())
        throw std::runtime_error ("activate failed");

    if (! processing)
        processing = plugin->start_processing (plugin);

    // The host keeps its input untouched unless it processes in place.
    auto in = input;
    HostTest::StereoSignal separate { std::vector<float> (input.size()), std::vector<float> (input.size()) };
    auto& out = inPlace ? in : separate;
    std::size_t position = 0;

    for (std::size_t b = 0; b < blocks.size(); ++b)
    {
        const EventLists lists (b < events.size() ? events[b] : std::vector<Event> {});
        const float* inputs[] { in.left.data() + position, in.right.data() + position };
        float* outputs[] { out.left.data() + position, out.right.data() + position };
        const auto frames = static_cast<std::uint32_t> (blocks[b]);

        // Any other status counts as a failure here, including those by which a plug-in asks to
        // sleep.
        if (processBlock (inputs, outputs, frames, lists) != CLAP_PROCESS_CONTINUE)
            throw std::runtime_error ("process failed in block " + std::to_string (b));

        position += frames;
        // Runs on across calls, while position starts at 0 for each signal.
        steadyTime += frames;
    }

    return out;
}

//==============================================================================
namespace
{
struct Range
{
    double minimum, maximum;
    bool isSwitch;
};

// The parameters' ranges in their own units, in the plug-in's order.
const Range ranges[] {
    { 0.0, 1.0, true },  { 0.0, 1.0, true },  { -12.0, 12.0, false }, { -80.0, 0.0, false }, { 1.0, 250.0, false },
    { 0.0, 1.0, false }, { 0.0, 1.0, false }, { 0.0, 24.0, false },   { 0.0, 1.0, true },
};

// The index must be 0 to 8; there is no check.
const Range& rangeOf (int index) { return ranges[static_cast<std::size_t> (index)]; }
} // namespace

double plainValue (int index, float normalised)
{
    const auto& r = rangeOf (index);

    if (r.isSwitch)
        return normalised >= 0.5f ? 1.0 : 0.0;

    // Worked in double precision: index 3 at 0.75 gives -80 + 0.75 × 80 = -20.
    return r.minimum + static_cast<double> (normalised) * (r.maximum - r.minimum);
}

float normalisedOf (int index, double plain)
{
    const auto& r = rangeOf (index);
    // Clamped as a double before narrowing, so 1e300 becomes the range's end and never meets a
    // float's limits.
    const auto value = static_cast<float> (std::clamp (plain, r.minimum, r.maximum));

    if (r.isSwitch)
        return value >= 0.5f ? 1.0f : 0.0f;

    const auto start = static_cast<float> (r.minimum), end = static_cast<float> (r.maximum);
    return std::clamp ((value - start) / (end - start), 0.0f, 1.0f);
}

// Rounds in single precision throughout, so the result can differ from plainValue in its last
// bits. Index 4 at 0.25 gives 1 + 249 × 0.25 = 63.25.
double heldAt (int index, float normalised)
{
    const auto& r = rangeOf (index);

    if (r.isSwitch)
        return normalised >= 0.5f ? 1.0 : 0.0;

    const auto start = static_cast<float> (r.minimum), end = static_cast<float> (r.maximum);
    return static_cast<double> (std::clamp (start + (end - start) * normalised, start, end));
}

BlockEvents eventsOf (const HostTest::Scenario& scenario)
{
    BlockEvents events;

    for (const auto& change : scenario.changes)
    {
        const auto b = static_cast<std::size_t> (change.beforeBlock);
        // Grows the list but never shrinks it, so changes may come in any block order. A change
        // before block 3 makes four lists, the untouched ones empty.
        events.resize (std::max (events.size(), b + 1));
        events[b].push_back ({ 0, static_cast<clap_id> (change.index), plainValue (change.index, change.value) });
    }

    return events;
}

HostTest::Scenario asSet (const HostTest::Scenario& scenario)
{
    auto set = scenario;

    for (auto& change : set.changes)
        change.value = normalisedOf (change.index, plainValue (change.index, change.value));

    return set;
}

std::vector<std::uint8_t> chunkInVst3State (const std::vector<std::uint8_t>& state)
{
    // "VstW" header (16 bytes), the VST 2 bank header (160 bytes), then the
    // chunk: "VC2!", its length after the 8 header bytes less the final
    // zero, little-endian.
    constexpr std::size_t start = 16 + 160;

    // Nine bytes are the least a chunk can have: four for the tag, four for the length and the
    // final zero.
    if (state.size() < start + 9 || std::memcmp (state.data() + start, "VC2!", 4) != 0)
        throw std::runtime_error ("no processor chunk where the VST 3 framing puts it");

    std::uint32_t length = 0;

    // Starts at the highest byte, since the length is little-endian: 2C 01 00 00 reads as 300.
    for (std::size_t i = 4; i-- > 0;)
        length = length << 8 | state[start + 4 + i];

    // The stored length leaves out the 8 header bytes and the final zero, so a length of 300 spans
    // 309 bytes.
    const auto end = start + 9 + static_cast<std::size_t> (length);

    if (end > state.size())
        throw std::runtime_error ("the processor chunk runs past the VST 3 state");

    return { state.begin() + static_cast<std::ptrdiff_t> (start), state.begin() + static_cast<std::ptrdiff_t> (end) };
}
} // namespace Clap
