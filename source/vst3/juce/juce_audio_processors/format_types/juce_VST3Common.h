#pragma once

// JUCE's juce_VST3Common.h, and one function of it replaced. This folder comes
// ahead of JUCE's modules on the VST 3 client's include path, so JUCE's client
// includes this file where it includes JUCE's.
//
// JUCE 7.0.5's VST 3 component copies its input buses' channel maps, each
// holding a std::vector, every time it processes a block
// (ClientBufferMapperData::setUpInputChannels takes `const auto mapping =
// map[busIndex]`): a heap allocation and release per block and input bus on
// the audio thread. The definition below replaces JUCE's for 32-bit samples,
// the only ones the plug-in processes: JUCE's own code, reading each map in
// place instead of copying it. Being an explicit specialization, it must come
// before JUCE's client uses the function, which it does right after it
// includes this file.

#include_next <juce_audio_processors/format_types/juce_VST3Common.h>

namespace juce
{
template <>
inline void ClientBufferMapperData<float>::setUpInputChannels (Steinberg::Vst::ProcessData& data,
                                                               size_t vstInputs,
                                                               ScratchBuffer<float>& scratchBuffer,
                                                               const std::vector<DynamicChannelMapping>& map,
                                                               std::vector<float*>& channels)
{
    for (size_t busIndex = 0; busIndex < map.size(); ++busIndex)
    {
        const auto& mapping = map[busIndex];

        if (! mapping.isClientActive())
            continue;

        const auto originalSize = channels.size();

        for (size_t channelIndex = 0; channelIndex < mapping.size(); ++channelIndex)
            channels.push_back (scratchBuffer.getNextChannelBuffer());

        if (mapping.isHostActive() && busIndex < vstInputs)
        {
            auto** busPtr = getAudioBusPointer (detail::Tag<float>{}, data.inputs[busIndex]);

            for (size_t channelIndex = 0; channelIndex < mapping.size(); ++channelIndex)
            {
                FloatVectorOperations::copy (channels[(size_t) mapping.getJuceChannelForVst3Channel ((int) channelIndex) + originalSize],
                                             busPtr[channelIndex],
                                             (size_t) data.numSamples);
            }
        }
        else
        {
            for (size_t channelIndex = 0; channelIndex < mapping.size(); ++channelIndex)
                FloatVectorOperations::clear (channels[originalSize + channelIndex], (size_t) data.numSamples);
        }
    }
}
} // namespace juce
