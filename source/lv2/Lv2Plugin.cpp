// The LV2 face of Quillanthorpe: a plain LV2 plug-in over the same processor
// that the VST 2 and VST 3 modules wrap.
//
// JUCE 7.0.5's LV2 client shows parameters as patch:Parameter messages on an
// atom port and requires urid:map, options and bounded block lengths; hosts
// and tools that drive only control ports (lv2apply, many embedded hosts)
// cannot load it. This client gives each of the nine parameters a control
// input port of its own, in plain units with the processor's ranges and
// defaults (Quillanthorpe.ttl describes them), and needs no host feature at
// all; urid:map, when a host offers it, enables the state interface, and the
// largest block a host announces in its options (buf-size's maxBlockLength,
// or nominalBlockLength) lets activate() make every buffer, so that run()
// allocates nothing from its first block on.
//
// Ports: 0-1 audio in (left, right), 2-3 audio out, then the parameters in
// the table's order (source/Parameters.h), then the latency output (always
// 0); the preset writer generates their Turtle from the same table.

#include "Identity.h"
#include "PluginProcessor.h"

#include <lv2/core/lv2.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// The key under which the state interface keeps the processor's chunk: the
// same bytes that getStateInformation gives the VST formats.
juce::String chunkKeyUri() { return juce::String (Identity::lv2Uri) + ":chunk"; }

constexpr uint32_t numAudioIns = 2, numAudioOuts = 2, numParameters = (uint32_t) Parameters::count;
constexpr uint32_t firstParameterPort = numAudioIns + numAudioOuts;
constexpr uint32_t latencyPort = firstParameterPort + numParameters;

struct Instance
{
    std::unique_ptr<juce::AudioProcessor> processor;
    double sampleRate = 0.0;
    int maximumBlockSize = 0; // 0: the host announced none

    std::array<const float*, numAudioIns> inputs {};
    std::array<float*, numAudioOuts> outputs {};
    std::array<const float*, numParameters> controls {};
    float* latency = nullptr;

    // One entry per parameter: the float parameter it is, or null for a
    // switch; and the port value last applied to it (NaN before the first
    // run, the restored value after a state restore).
    std::array<juce::AudioParameterFloat*, numParameters> floats {};
    std::array<juce::AudioProcessorParameter*, numParameters> parameters {};
    std::array<float, numParameters> appliedControls {};

    LV2_URID chunkKey = 0, chunkType = 0;
    juce::MidiBuffer noMidi;
};

// The parameter's current value in the port's units: plain for the
// continuous parameters, the stored 0-1 value for the switches.
float currentPortValue (const Instance& self, uint32_t index)
{
    if (auto* f = self.floats[index])
        return f->get();

    return self.parameters[index]->getValue();
}

// A port value that differs from the last one applied reaches the parameter as
// a host's change would (normalised, clamped to the range), unless the
// parameter already holds it: ports at their defaults leave a fresh
// processor exactly as it was created.
void applyControls (Instance& self)
{
    for (uint32_t i = 0; i < numParameters; ++i)
    {
        const auto* port = self.controls[i];

        if (port == nullptr)
            continue;

        const auto value = *port;

        if (std::memcmp (&value, &self.appliedControls[i], sizeof (float)) == 0)
            continue;

        self.appliedControls[i] = value;

        if (std::isnan (value) || value == currentPortValue (self, i))
            continue;

        auto* parameter = self.parameters[i];

        if (auto* f = self.floats[i])
            parameter->setValue (f->convertTo0to1 (value));
        else
            parameter->setValue (juce::jlimit (0.0f, 1.0f, value));
    }
}

// The largest block from the host's options: maxBlockLength, else
// nominalBlockLength (which a host may exceed; a larger block then
// allocates, as one beyond any announced size does); 0 without either.
int announcedBlockSize (const LV2_Options_Option* options, const LV2_URID_Map& map)
{
    const auto maximum = map.map (map.handle, LV2_BUF_SIZE__maxBlockLength);
    const auto nominal = map.map (map.handle, LV2_BUF_SIZE__nominalBlockLength);
    const auto intType = map.map (map.handle, LV2_ATOM__Int);
    int maximumSize = 0, nominalSize = 0;

    for (auto* option = options; option != nullptr && option->key != 0; ++option)
    {
        if (option->type != intType || option->size != sizeof (int32_t) || option->value == nullptr)
            continue;

        const auto value = *static_cast<const int32_t*> (option->value);

        if (option->key == maximum)
            maximumSize = value;
        else if (option->key == nominal)
            nominalSize = value;
    }

    return juce::jmax (0, maximumSize > 0 ? maximumSize : nominalSize);
}

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features)
{
    auto self = std::make_unique<Instance>();
    self->sampleRate = sampleRate;
    self->processor.reset (createPluginFilter());

    const auto& parameters = self->processor->getParameters();

    if (parameters.size() != (int) numParameters)
        return nullptr;

    for (uint32_t i = 0; i < numParameters; ++i)
    {
        self->parameters[i] = parameters[(int) i];
        self->floats[i] = dynamic_cast<juce::AudioParameterFloat*> (parameters[(int) i]);
    }

    self->appliedControls.fill (std::numeric_limits<float>::quiet_NaN());

    const LV2_URID_Map* map = nullptr;
    const LV2_Options_Option* options = nullptr;

    for (auto feature = features; feature != nullptr && *feature != nullptr; ++feature)
    {
        if (std::strcmp ((*feature)->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*> ((*feature)->data);
        else if (std::strcmp ((*feature)->URI, LV2_OPTIONS__options) == 0)
            options = static_cast<const LV2_Options_Option*> ((*feature)->data);
    }

    if (map != nullptr)
    {
        self->chunkKey = map->map (map->handle, chunkKeyUri().toRawUTF8());
        self->chunkType = map->map (map->handle, LV2_ATOM__Chunk);
        self->maximumBlockSize = announcedBlockSize (options, *map);
    }

    return self.release();
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto& self = *static_cast<Instance*> (handle);

    if (port < numAudioIns)
        self.inputs[port] = static_cast<const float*> (data);
    else if (port < firstParameterPort)
        self.outputs[port - numAudioIns] = static_cast<float*> (data);
    else if (port < latencyPort)
        self.controls[port - firstParameterPort] = static_cast<const float*> (data);
    else if (port == latencyPort)
        self.latency = static_cast<float*> (data);
}

void activate (LV2_Handle handle)
{
    auto& self = *static_cast<Instance*> (handle);
    // The ports are the processor's stereo buses. Without an announced block
    // size the first run() sizes the buffers.
    self.processor->setPlayConfigDetails ((int) numAudioIns, (int) numAudioOuts, self.sampleRate,
                                          self.maximumBlockSize);
    self.processor->prepareToPlay (self.sampleRate, self.maximumBlockSize);
}

void run (LV2_Handle handle, uint32_t numSamples)
{
    auto& self = *static_cast<Instance*> (handle);

    if (self.latency != nullptr)
        *self.latency = 0.0f;

    applyControls (self);

    for (uint32_t channel = 0; channel < numAudioOuts; ++channel)
    {
        if (self.inputs[channel] == nullptr || self.outputs[channel] == nullptr)
            return;

        // The host may process in place; otherwise the block is processed in
        // the output buffers.
        if (self.inputs[channel] != self.outputs[channel])
            std::memmove (self.outputs[channel], self.inputs[channel], numSamples * sizeof (float));
    }

    juce::AudioBuffer<float> buffer (self.outputs.data(), (int) numAudioOuts, (int) numSamples);
    self.processor->processBlock (buffer, self.noMidi);
}

void deactivate (LV2_Handle handle) { static_cast<Instance*> (handle)->processor->releaseResources(); }

void cleanup (LV2_Handle handle) { delete static_cast<Instance*> (handle); }

LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle storeHandle, uint32_t,
                            const LV2_Feature* const*)
{
    auto& self = *static_cast<Instance*> (handle);

    if (self.chunkKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    juce::MemoryBlock chunk;
    self.processor->getStateInformation (chunk);
    return store (storeHandle, self.chunkKey, chunk.getData(), chunk.getSize(), self.chunkType,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

// The processor ignores a chunk it cannot read, as it does in the other
// formats; a missing chunk or one of another type changes nothing either.
LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle retrieveHandle,
                               uint32_t, const LV2_Feature* const*)
{
    auto& self = *static_cast<Instance*> (handle);

    if (self.chunkKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const void* data = retrieve (retrieveHandle, self.chunkKey, &size, &type, &flags);

    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;

    if (type != self.chunkType)
        return LV2_STATE_ERR_BAD_TYPE;

    if (size > (size_t) std::numeric_limits<int>::max())
        return LV2_STATE_ERR_UNKNOWN;

    self.processor->setStateInformation (data, (int) size);

    // The control ports belong to the host, which restores their values
    // beside this chunk (lilv does): the restored values count as applied,
    // and a port that differs from them at the next run sets its parameter.
    for (uint32_t i = 0; i < numParameters; ++i)
        self.appliedControls[i] = currentPortValue (self, i);

    return LV2_STATE_SUCCESS;
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state { saveState, restoreState };

    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return &state;

    return nullptr;
}

const LV2_Descriptor descriptor { Identity::lv2Uri, instantiate, connectPort,  activate, run,
                                  deactivate,       cleanup,     extensionData };
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index) { return index == 0 ? &descriptor : nullptr; }
