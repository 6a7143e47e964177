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
// - The edit controller does not call the host's restartComponent from inside
//   the host's own setComponentState call (see StateLoadHandler below):
//   Ardour 7.3 freezes when it does, as JUCE 7.0.5's controller always does.
//
// Its processing no longer allocates for every block either (see
// juce/juce_audio_processors/format_types/juce_VST3Common.h).
//
// JUCE's factory registers its component and its controller through functions
// named createComponentInstance and createControllerInstance. Function-like
// macros rename JUCE's definitions of them (a definition is followed by a
// parenthesis, the registration is not), so the registration picks up the
// functions of the same names declared here, which make the classes below.

namespace Steinberg
{
class FUnknown;
namespace Vst
{
class IHostApplication;
}
} // namespace Steinberg

static Steinberg::FUnknown* createComponentInstance (Steinberg::Vst::IHostApplication*);
static Steinberg::FUnknown* createControllerInstance (Steinberg::Vst::IHostApplication*);

#define createComponentInstance(host) juceCreateComponentInstance [[maybe_unused]] (host)
#define createControllerInstance(host) juceCreateControllerInstance [[maybe_unused]] (host)
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp>
#undef createComponentInstance
#undef createControllerInstance

#include <atomic>
#include <thread>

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

        if (queryInterface (juce::JuceAudioProcessor::iid, &audioProcessor) == Steinberg::kResultOk
            && audioProcessor != nullptr)
        {
            parameters = static_cast<juce::JuceAudioProcessor*> (audioProcessor);
            parameters->release();
        }
    }

    tresult PLUGIN_API process (Steinberg::Vst::ProcessData& data) override
    {
        if (parameters == nullptr)
            return JuceVST3Component::process (data);

        return splitter.process (
            data, getPluginInstance().getSampleRate(),
            [this] (Steinberg::Vst::ParamID id)
            {
            return parameters->getParamForVSTParamID (id) != nullptr;
            },
            [this] (Steinberg::Vst::ProcessData& part)
            {
            return JuceVST3Component::process (part);
        });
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

namespace
{
/** Stands between the edit controller and the host's component handler,
    passing every call on, except a restartComponent (kParamValuesChanged)
    that the controller makes on the thread that is inside the host's
    setComponentState call. JUCE's controller makes that call there; Ardour
    7.3 loads a VST 3 preset while holding a lock that its restartComponent
    then waits for, and freezes. The host that hands over the state reads the
    values back afterwards anyway, as Steinberg's own controllers expect. */
// Steinberg's interfaces are COM-style: objects are released through
// release(), never deleted through an interface pointer, so the interfaces
// have no virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class StateLoadHandler final : public Steinberg::Vst::IComponentHandler
{
public:
    explicit StateLoadHandler (Steinberg::Vst::IComponentHandler& hostHandler) : host (&hostHandler) {}

    tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (interfaceId, Steinberg::FUnknown::iid)
            || Steinberg::FUnknownPrivate::iidEqual (interfaceId, Steinberg::Vst::IComponentHandler::iid))
        {
            addRef();
            *object = this;
            return Steinberg::kResultOk;
        }

        return host->queryInterface (interfaceId, object);
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }

    Steinberg::uint32 PLUGIN_API release() override
    {
        const auto left = --references;

        if (left == 0)
            delete this;

        return left;
    }

    tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override { return host->beginEdit (id); }
    tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override { return host->endEdit (id); }

    tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override
    {
        return host->performEdit (id, value);
    }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if (flags == Steinberg::Vst::kParamValuesChanged && loadingThread.load() == std::this_thread::get_id())
            return Steinberg::kResultOk;

        return host->restartComponent (flags);
    }

    /** While a host's setComponentState call runs on this thread. */
    struct Loading
    {
        Loading (StateLoadHandler* h) : handler (h)
        {
            if (handler != nullptr)
                handler->loadingThread = std::this_thread::get_id();
        }
        ~Loading()
        {
            if (handler != nullptr)
                handler->loadingThread = std::thread::id();
        }
        StateLoadHandler* handler;
    };

private:
    juce::VSTComSmartPtr<Steinberg::Vst::IComponentHandler> host;
    std::atomic<Steinberg::uint32> references { 1 };
    std::atomic<std::thread::id> loadingThread {};
};
#pragma GCC diagnostic pop

class QuillanthorpeVST3EditController final : public juce::JuceVST3EditController
{
public:
    using JuceVST3EditController::JuceVST3EditController;

    tresult PLUGIN_API setComponentHandler (Steinberg::Vst::IComponentHandler* handler) override
    {
        handlerInFront = handler != nullptr
            ? juce::VSTComSmartPtr<StateLoadHandler> (new StateLoadHandler (*handler), false)
            : nullptr;
        return JuceVST3EditController::setComponentHandler (handlerInFront.get());
    }

    // JUCE's controller takes every value from the processor, which the
    // component has just restored, and then answers with the SDK's default,
    // kNotImplemented. A host that reads the values back only after a
    // controller that says it took the state (Ardour 7.3) is told so.
    tresult PLUGIN_API setComponentState (Steinberg::IBStream* state) override
    {
        const StateLoadHandler::Loading loading (handlerInFront.get());
        const auto result = JuceVST3EditController::setComponentState (state);
        return result == Steinberg::kNotImplemented && getPluginInstance() != nullptr ? Steinberg::kResultOk : result;
    }

private:
    juce::VSTComSmartPtr<StateLoadHandler> handlerInFront;
};
} // namespace

static Steinberg::FUnknown* createComponentInstance (Steinberg::Vst::IHostApplication* host)
{
    return static_cast<Steinberg::Vst::IAudioProcessor*> (new QuillanthorpeVST3Component (host));
}

static Steinberg::FUnknown* createControllerInstance (Steinberg::Vst::IHostApplication* host)
{
    return static_cast<Steinberg::Vst::IEditController*> (new QuillanthorpeVST3EditController (host));
}
