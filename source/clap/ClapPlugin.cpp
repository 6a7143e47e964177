// The CLAP face of Quillanthorpe: one CLAP plug-in over the same processor
// that the VST 2, VST 3 and LV2 modules wrap.
//
// - Parameters: the nine of the table (source/Parameters.h), each with its
//   index as its CLAP ID, in plain values everywhere (get_value, events,
//   value_to_text, text_to_value): a continuous parameter in its own unit,
//   a switch as 0 or 1. A value reaches the parameter as a host's change
//   reaches it in the other formats, normalised within its range (and back,
//   as the parameter holds it), so that the same settings give the same
//   bits in every format. A value the parameter already holds changes
//   nothing: a host that sends back what get_value reported moves no bit.
// - Events take effect at their sample: the block is processed in parts,
//   cut at the time of each parameter event. An event at or past the
//   block's end takes effect after it.
// - State: the processor's chunk, the bytes a VST 2 host stores and a VST 3
//   host carries inside its framing, so that a project or a preset moves
//   between the formats. A chunk the processor ignores is refused.
// - Threads: the parameters' values are atomics, so the main thread reads
//   what the audio thread last set without a lock. activate() makes every
//   buffer for the largest block the host announces; process(), flush() and
//   reset() allocate nothing.

#include "Identity.h"
#include "Parameters.h"
#include "PluginProcessor.h"

#include <clap/clap.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
constexpr uint32_t numChannels = 2;
constexpr auto numParameters = (uint32_t) Parameters::count;

// No chunk this plug-in writes comes near this; a stream that goes on past
// it is not one of its states.
constexpr size_t maximumStateSize = 1 << 20;

struct Instance
{
    clap_plugin_t plugin {};
    const clap_host_t* host = nullptr;
    const clap_host_params_t* hostParams = nullptr;

    std::unique_ptr<QuillanthorpeAudioProcessor> processor;
    std::array<juce::RangedAudioParameter*, numParameters> parameters {};
    std::array<juce::AudioParameterFloat*, numParameters> floats {}; // null for a switch
    juce::MidiBuffer noMidi;
};

Instance& instanceOf (const clap_plugin_t* plugin) { return *static_cast<Instance*> (plugin->plugin_data); }

//==============================================================================
// Values

// What get_value reports: the plain value a continuous parameter holds, 0 or
// 1 for a switch.
double heldValue (const Instance& self, clap_id id)
{
    if (const auto* continuous = self.floats[id])
        return continuous->get();

    return Parameters::isOn (self.parameters[id]->getValue()) ? 1.0 : 0.0;
}

// A plain value in the parameter's range, as a float (clamped first, so that
// the conversion never leaves float's range).
float plainFloat (const Parameters::Definition& definition, double value)
{
    return (float) std::clamp (value, (double) definition.minimum, (double) definition.maximum);
}

void setPlainValue (Instance& self, clap_id id, double value)
{
    if (id >= numParameters || std::isnan (value))
        return;

    const auto& definition = Parameters::all[id];
    const auto normalised = Parameters::toNormalised (definition, plainFloat (definition, value));

    if (Parameters::fromNormalised (definition, normalised) == (float) heldValue (self, id))
        return;

    self.parameters[id]->setValue (normalised);
}

bool isParameterValue (const clap_event_header_t& header)
{
    return header.space_id == CLAP_CORE_EVENT_SPACE_ID && header.type == CLAP_EVENT_PARAM_VALUE
        && header.size >= sizeof (clap_event_param_value_t);
}

void apply (Instance& self, const clap_event_header_t& header)
{
    const auto& event = reinterpret_cast<const clap_event_param_value_t&> (header);
    setPlainValue (self, event.param_id, event.value);
}

void applyAll (Instance& self, const clap_input_events_t* events)
{
    const auto count = events != nullptr ? events->size (events) : 0u;

    for (uint32_t i = 0; i < count; ++i)
        if (const auto* header = events->get (events, i); header != nullptr && isParameterValue (*header))
            apply (self, *header);
}

//==============================================================================
// Audio

// The output port's two channels, or nothing when the host handed over
// fewer (the port is stereo).
float* const* stereoOutput (const clap_process_t& process)
{
    if (process.audio_outputs_count < 1 || process.audio_outputs == nullptr)
        return nullptr;

    const auto& port = process.audio_outputs[0];

    if (port.data32 == nullptr || port.channel_count < numChannels)
        return nullptr;

    for (uint32_t c = 0; c < numChannels; ++c)
        if (port.data32[c] == nullptr)
            return nullptr;

    return port.data32;
}

// Silence in every output channel the host handed over: what a block the
// plug-in cannot process leaves.
void clearOutputs (const clap_process_t& process)
{
    for (uint32_t p = 0; p < process.audio_outputs_count && process.audio_outputs != nullptr; ++p)
    {
        const auto& port = process.audio_outputs[p];

        for (uint32_t c = 0; c < port.channel_count && port.data32 != nullptr; ++c)
            if (port.data32[c] != nullptr)
                std::fill_n (port.data32[c], process.frames_count, 0.0f);
    }
}

// The input in the output buffers, where the block is processed (nothing to
// copy when the host processes in place, as the port pair allows); a missing
// input channel is silence, and output channels beyond the two are cleared.
void takeInput (const clap_process_t& process, float* const* outputs)
{
    const auto* input = process.audio_inputs_count > 0 ? process.audio_inputs : nullptr;
    const auto frames = process.frames_count;

    for (uint32_t c = 0; c < numChannels; ++c)
    {
        const float* source = nullptr;

        if (input != nullptr && input->data32 != nullptr && c < input->channel_count)
            source = input->data32[c];

        if (source == nullptr)
            std::fill_n (outputs[c], frames, 0.0f);
        else if (source != outputs[c])
            std::memmove (outputs[c], source, frames * sizeof (float));
    }

    auto& port = process.audio_outputs[0];

    for (uint32_t c = numChannels; c < port.channel_count; ++c)
        if (port.data32[c] != nullptr)
            std::fill_n (port.data32[c], frames, 0.0f);

    port.constant_mask = 0;
}

void processPart (Instance& self, float* const* channels, uint32_t start, uint32_t length)
{
    if (length == 0)
        return;

    juce::AudioBuffer<float> part (channels, (int) numChannels, (int) start, (int) length);
    self.processor->processBlock (part, self.noMidi);
}

//==============================================================================
// clap_plugin

bool init (const clap_plugin_t* plugin)
{
    auto& self = instanceOf (plugin);
    self.hostParams = static_cast<const clap_host_params_t*> (self.host->get_extension (self.host, CLAP_EXT_PARAMS));
    return true;
}

void destroy (const clap_plugin_t* plugin) { delete &instanceOf (plugin); }

bool activate (const clap_plugin_t* plugin, double sampleRate, uint32_t, uint32_t maximumFrames)
{
    auto& self = instanceOf (plugin);

    if (! (sampleRate > 0.0) || maximumFrames == 0 || maximumFrames > (uint32_t) std::numeric_limits<int>::max())
        return false;

    self.processor->setPlayConfigDetails ((int) numChannels, (int) numChannels, sampleRate, (int) maximumFrames);
    self.processor->prepareToPlay (sampleRate, (int) maximumFrames);
    return true;
}

void deactivate (const clap_plugin_t* plugin) { instanceOf (plugin).processor->releaseResources(); }

bool startProcessing (const clap_plugin_t*) { return true; }
void stopProcessing (const clap_plugin_t*) {}

void reset (const clap_plugin_t* plugin) { instanceOf (plugin).processor->reset(); }

clap_process_status process (const clap_plugin_t* plugin, const clap_process_t* process)
{
    auto& self = instanceOf (plugin);
    auto* const outputs = stereoOutput (*process);

    if (outputs == nullptr)
    {
        clearOutputs (*process);
        applyAll (self, process->in_events);
        return CLAP_PROCESS_ERROR;
    }

    takeInput (*process, outputs);

    // Each parameter event cuts the block at its sample; events are in time
    // order, and one that comes earlier than the last cut takes effect there.
    const auto frames = process->frames_count;
    const auto* events = process->in_events;
    const auto count = events != nullptr ? events->size (events) : 0u;
    uint32_t done = 0;

    for (uint32_t i = 0; i < count; ++i)
    {
        const auto* header = events->get (events, i);

        if (header == nullptr || ! isParameterValue (*header))
            continue;

        const auto at = std::clamp (header->time, done, frames);
        processPart (self, outputs, done, at - done);
        done = at;
        apply (self, *header);
    }

    processPart (self, outputs, done, frames - done);
    return CLAP_PROCESS_CONTINUE;
}

const void* getExtension (const clap_plugin_t*, const char* id);

void onMainThread (const clap_plugin_t*) {}

//==============================================================================
// clap.params

uint32_t parameterCount (const clap_plugin_t*) { return numParameters; }

void copyText (char* destination, uint32_t capacity, const juce::String& text)
{
    if (capacity > 0)
        text.copyToUTF8 (destination, capacity);
}

bool parameterInfo (const clap_plugin_t*, uint32_t index, clap_param_info_t* info)
{
    if (index >= numParameters || info == nullptr)
        return false;

    const auto& definition = Parameters::all[index];
    *info = {};
    info->id = index;
    info->flags = CLAP_PARAM_IS_AUTOMATABLE;

    if (definition.isSwitch)
        info->flags |= CLAP_PARAM_IS_STEPPED;

    // The plug-in's own Bypass passes the input through unchanged: the
    // host's bypass button may use it.
    if (definition.index == Parameters::Index::bypassed)
        info->flags |= CLAP_PARAM_IS_BYPASS;

    copyText (info->name, sizeof (info->name), definition.name);
    info->min_value = definition.minimum;
    info->max_value = definition.maximum;
    info->default_value = definition.defaultValue;
    return true;
}

bool parameterValue (const clap_plugin_t* plugin, clap_id id, double* value)
{
    if (id >= numParameters || value == nullptr)
        return false;

    *value = heldValue (instanceOf (plugin), id);
    return true;
}

// The text the other formats show for the value the parameter would hold:
// two decimals, or "On" and "Off".
bool valueToText (const clap_plugin_t* plugin, clap_id id, double value, char* text, uint32_t capacity)
{
    if (id >= numParameters || text == nullptr || capacity == 0 || std::isnan (value))
        return false;

    const auto& definition = Parameters::all[id];
    const auto normalised = Parameters::toNormalised (definition, plainFloat (definition, value));
    copyText (text, capacity, instanceOf (plugin).parameters[id]->getText (normalised, 0));
    return true;
}

// A switch takes the words JUCE's switches take; anything else must be a
// number, read as the other formats read typed text.
bool isReadable (const Parameters::Definition& definition, const juce::String& text)
{
    if (definition.isSwitch)
        for (auto* word : { "on", "off", "yes", "no", "true", "false" })
            if (text.equalsIgnoreCase (word))
                return true;

    return text.containsAnyOf ("0123456789");
}

bool textToValue (const clap_plugin_t* plugin, clap_id id, const char* text, double* value)
{
    if (id >= numParameters || text == nullptr || value == nullptr)
        return false;

    const auto& definition = Parameters::all[id];
    const auto typed = juce::String::fromUTF8 (text).trim();

    if (! isReadable (definition, typed))
        return false;

    const auto normalised = instanceOf (plugin).parameters[id]->getValueForText (typed);
    *value = definition.isSwitch ? (Parameters::isOn (normalised) ? 1.0 : 0.0)
                                 : (double) Parameters::fromNormalised (definition, normalised);
    return true;
}

// On the main thread while inactive, on the audio thread while active: the
// values are in force before the next block either way.
void flush (const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t*)
{
    applyAll (instanceOf (plugin), in);
}

//==============================================================================
// clap.state

bool writeAll (const clap_ostream_t* stream, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = stream->write (stream, data, size);

        if (written <= 0 || (uint64_t) written > size)
            return false;

        data += written;
        size -= (size_t) written;
    }

    return true;
}

bool saveState (const clap_plugin_t* plugin, const clap_ostream_t* stream)
{
    if (stream == nullptr)
        return false;

    juce::MemoryBlock chunk;
    instanceOf (plugin).processor->getStateInformation (chunk);
    return writeAll (stream, static_cast<const char*> (chunk.getData()), chunk.getSize());
}

// The stream as the host gives it, a few bytes or all at once, up to its end
// (a read of 0); nothing on an error (-1) or past the largest state.
bool readAll (const clap_istream_t* stream, juce::MemoryBlock& chunk)
{
    std::array<char, 4096> buffer;

    for (;;)
    {
        const auto read = stream->read (stream, buffer.data(), buffer.size());

        if (read == 0)
            return true;

        if (read < 0 || (uint64_t) read > buffer.size() || chunk.getSize() + (size_t) read > maximumStateSize)
            return false;

        chunk.append (buffer.data(), (size_t) read);
    }
}

bool loadState (const clap_plugin_t* plugin, const clap_istream_t* stream)
{
    auto& self = instanceOf (plugin);
    juce::MemoryBlock chunk;

    if (stream == nullptr || ! readAll (stream, chunk))
        return false;

    if (! self.processor->restoreState (chunk.getData(), (int) chunk.getSize()))
        return false;

    if (self.hostParams != nullptr && self.hostParams->rescan != nullptr)
        self.hostParams->rescan (self.host, CLAP_PARAM_RESCAN_VALUES);

    return true;
}

//==============================================================================
// clap.audio-ports, clap.latency, clap.tail

uint32_t audioPortCount (const clap_plugin_t*, bool) { return 1; }

bool audioPortInfo (const clap_plugin_t*, uint32_t index, bool isInput, clap_audio_port_info_t* info)
{
    if (index != 0 || info == nullptr)
        return false;

    *info = {};
    info->id = 0;
    copyText (info->name, sizeof (info->name), isInput ? "Input" : "Output");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = numChannels;
    info->port_type = CLAP_PORT_STEREO;
    info->in_place_pair = 0; // the other port of the pair has the same ID
    return true;
}

uint32_t noLatency (const clap_plugin_t*) { return 0; }
uint32_t noTail (const clap_plugin_t*) { return 0; }

const void* getExtension (const clap_plugin_t*, const char* id)
{
    static const clap_plugin_params_t params { parameterCount, parameterInfo, parameterValue,
                                               valueToText,    textToValue,   flush };
    static const clap_plugin_state_t state { saveState, loadState };
    static const clap_plugin_audio_ports_t audioPorts { audioPortCount, audioPortInfo };
    static const clap_plugin_latency_t latency { noLatency };
    static const clap_plugin_tail_t tail { noTail };

    if (id == nullptr)
        return nullptr;

    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
        return &params;
    if (std::strcmp (id, CLAP_EXT_STATE) == 0)
        return &state;
    if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS) == 0)
        return &audioPorts;
    if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
        return &latency;
    if (std::strcmp (id, CLAP_EXT_TAIL) == 0)
        return &tail;

    return nullptr;
}

//==============================================================================
// The factory and the entry

const char* const features[] { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_TRANSIENT_SHAPER,
                               CLAP_PLUGIN_FEATURE_MIXING, CLAP_PLUGIN_FEATURE_STEREO, nullptr };

const clap_plugin_descriptor_t descriptor {
    CLAP_VERSION_INIT, Identity::clapId,      Identity::name, Identity::vendor, "", "", "",
    Identity::version, Identity::description, features
};

const clap_plugin_t* createPlugin (const clap_plugin_factory_t*, const clap_host_t* host, const char* id)
{
    if (host == nullptr || id == nullptr || std::strcmp (id, descriptor.id) != 0
        || ! clap_version_is_compatible (host->clap_version))
        return nullptr;

    auto self = std::make_unique<Instance>();
    self->host = host;
    self->processor = std::make_unique<QuillanthorpeAudioProcessor>();

    const auto& parameters = self->processor->getParameters();

    if (parameters.size() != (int) numParameters)
        return nullptr;

    for (uint32_t i = 0; i < numParameters; ++i)
    {
        self->parameters[i] = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]);
        self->floats[i] = dynamic_cast<juce::AudioParameterFloat*> (parameters[(int) i]);
    }

    self->plugin = { &descriptor,     self.get(),     init,  destroy, activate,     deactivate,
                     startProcessing, stopProcessing, reset, process, getExtension, onMainThread };
    return &self.release()->plugin;
}

uint32_t pluginCount (const clap_plugin_factory_t*) { return 1; }

const clap_plugin_descriptor_t* pluginDescriptor (const clap_plugin_factory_t*, uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}

const clap_plugin_factory_t factory { pluginCount, pluginDescriptor, createPlugin };

bool entryInit (const char*) { return true; }
void entryDeinit() {}

const void* entryFactory (const char* id)
{
    return id != nullptr && std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr;
}
} // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry { CLAP_VERSION_INIT, entryInit, entryDeinit, entryFactory };
