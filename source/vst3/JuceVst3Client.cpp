// JUCE's VST 3 client, with two changes to what hosts see:
//
// - The component accepts a state stream only in the two framings a VST 3 host
//   writes for it, with every offset and size in it sound (see
//   StateStreamCheck.h), and refuses anything else with the processor's state
//   unchanged. JUCE 7.0.5's component hands any stream it does not recognise
//   to the processor as a bare chunk, and trusts the offsets and sizes inside
//   a "VstW" stream or a .vstpreset file; a damaged project could make it read
//   outside the stream.
// - Parameter points a host sends inside a block take effect at their sample:
//   the block is processed in parts cut at the points (see
//   ParameterPointSplitter.h). JUCE 7.0.5's component applies the last point
//   of each queue at the block's first sample.
//
// Its processing no longer allocates for every block either (see
// juce/juce_audio_processors/format_types/juce_VST3Common.h).
//
// JUCE's factory registers its component through a function named
// createComponentInstance. A function-like macro renames JUCE's definition of
// it (the definition is followed by a parenthesis, the registration is not), so
// the registration picks up the function of the same name declared here, which
// makes the checking component below.

namespace Steinberg
{
class FUnknown;
namespace Vst { class IHostApplication; }
} // namespace Steinberg

static Steinberg::FUnknown* createComponentInstance (Steinberg::Vst::IHostApplication*);

#define createComponentInstance(host) juceCreateComponentInstance [[maybe_unused]] (host)
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp>
#undef createComponentInstance

#include "ParameterPointSplitter.h"
#include "StateStreamCheck.h"

// The parts of a cut block share the host's event lists without moving their
// events' offsets: right only while the plug-in has no MIDI.
static_assert (! JucePlugin_WantsMidiInput && ! JucePlugin_ProducesMidiOutput);

namespace
{
using Steinberg::int32;
using Steinberg::tresult;

juce::MemoryBlock readWholeStream (Steinberg::IBStream& stream)
{
    juce::MemoryOutputStream data;
    char block[4096];

    for (;;)
    {
        int32 bytesRead = 0;

        if (stream.read (block, (int32) sizeof (block), &bytesRead) != Steinberg::kResultOk || bytesRead <= 0)
            break;

        data.write (block, (size_t) juce::jmin (bytesRead, (int32) sizeof (block)));
    }

    return data.getMemoryBlock();
}

class QuillanthorpeVST3Component final : public juce::JuceVST3Component
{
public:
    explicit QuillanthorpeVST3Component (Steinberg::Vst::IHostApplication* hostApplication)
        : JuceVST3Component (hostApplication)
    {
        // JUCE's own parameter list for the VST 3 IDs (the plug-in's and the
        // host bypass it adds), which it hands out to anyone who asks for it
        // by its interface ID. It lives as long as the component.
        void* audioProcessor = nullptr;

        if (queryInterface (juce::JuceAudioProcessor::iid, &audioProcessor) == Steinberg::kResultOk && audioProcessor != nullptr)
        {
            parameters = static_cast<juce::JuceAudioProcessor*> (audioProcessor);
            parameters->release();
        }
    }

    tresult PLUGIN_API process (Steinberg::Vst::ProcessData& data) override
    {
        if (parameters == nullptr)
            return JuceVST3Component::process (data);

        return splitter.process (data, getPluginInstance().getSampleRate(),
                                 [this] (Steinberg::Vst::ParamID id) { return parameters->getParamForVSTParamID (id) != nullptr; },
                                 [this] (Steinberg::Vst::ProcessData& part) { return JuceVST3Component::process (part); });
    }

    tresult PLUGIN_API setState (Steinberg::IBStream* state) override
    {
        if (state == nullptr)
            return Steinberg::kInvalidArgument;

        if (state->seek (0, Steinberg::IBStream::kIBSeekSet, nullptr) != Steinberg::kResultOk)
            return Steinberg::kResultFalse;

        const auto data = readWholeStream (*state);
        const auto* bytes = static_cast<const char*> (data.getData());

        if (! StateStreamCheck::isAcceptable (bytes, data.getSize()))
            return Steinberg::kResultFalse;

        return JuceVST3Component::setState (state);
    }

private:
    juce::JuceAudioProcessor* parameters = nullptr;
    ParameterPointSplitter splitter;
};
} // namespace

static Steinberg::FUnknown* createComponentInstance (Steinberg::Vst::IHostApplication* host)
{
    return static_cast<Steinberg::Vst::IAudioProcessor*> (new QuillanthorpeVST3Component (host));
}
