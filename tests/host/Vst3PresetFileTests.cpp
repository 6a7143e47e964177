// The project's VST 3 preset files (source/vst3/Vst3PresetFile) against
// Steinberg's own PresetFile, which hosts built on the VST 3 SDK use to save
// and load .vstpreset files: for each factory preset's state, the SDK writes
// the project's file byte for byte and reads from it the component state
// the project put in; and the project reads a preset the way hosts save it,
// with the controller's state as a second chunk.
#include "FactoryPresets.h"
#include "Parameters.h"
#include "state/StateChunk.h"
#include "Vst3PresetFile.h"

#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/vstpresetfile.h>

#include <gtest/gtest.h>

namespace
{
using namespace Steinberg;

// Steinberg's interfaces have no virtual destructors: objects are released,
// never deleted through them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

/** A component (or a controller) whose state is a given block of bytes;
    setState keeps what it is handed. Lives on the stack: reference counts
    are not kept. */
template <typename Interface>
class StateHolder : public Interface
{
public:
    juce::MemoryBlock state, received;

    tresult PLUGIN_API queryInterface (const TUID, void**) override { return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API getState (IBStream* stream) override
    {
        int32 written = 0;
        return state.isEmpty() ? kResultOk : stream->write (state.getData(), (int32) state.getSize(), &written);
    }

    tresult PLUGIN_API setState (IBStream* stream) override
    {
        int64 end = 0;
        stream->seek (0, IBStream::kIBSeekEnd, &end);
        stream->seek (0, IBStream::kIBSeekSet, nullptr);
        received.setSize ((size_t) end);
        int32 read = 0;
        return stream->read (received.getData(), (int32) end, &read);
    }
};

class Component final : public StateHolder<Vst::IComponent>
{
public:
    tresult PLUGIN_API initialize (FUnknown*) override { return kResultOk; }
    tresult PLUGIN_API terminate() override { return kResultOk; }
    tresult PLUGIN_API getControllerClassId (TUID) override { return kResultFalse; }
    tresult PLUGIN_API setIoMode (Vst::IoMode) override { return kResultOk; }
    int32 PLUGIN_API getBusCount (Vst::MediaType, Vst::BusDirection) override { return 0; }
    tresult PLUGIN_API getBusInfo (Vst::MediaType, Vst::BusDirection, int32, Vst::BusInfo&) override
    {
        return kResultFalse;
    }
    tresult PLUGIN_API getRoutingInfo (Vst::RoutingInfo&, Vst::RoutingInfo&) override { return kResultFalse; }
    tresult PLUGIN_API activateBus (Vst::MediaType, Vst::BusDirection, int32, TBool) override { return kResultOk; }
    tresult PLUGIN_API setActive (TBool) override { return kResultOk; }
};

class Controller final : public StateHolder<Vst::IEditController>
{
public:
    tresult PLUGIN_API initialize (FUnknown*) override { return kResultOk; }
    tresult PLUGIN_API terminate() override { return kResultOk; }
    tresult PLUGIN_API setComponentState (IBStream*) override { return kResultOk; }
    int32 PLUGIN_API getParameterCount() override { return 0; }
    tresult PLUGIN_API getParameterInfo (int32, Vst::ParameterInfo&) override { return kResultFalse; }
    tresult PLUGIN_API getParamStringByValue (Vst::ParamID, Vst::ParamValue, Vst::String128) override
    {
        return kResultFalse;
    }
    tresult PLUGIN_API getParamValueByString (Vst::ParamID, Vst::TChar*, Vst::ParamValue&) override
    {
        return kResultFalse;
    }
    Vst::ParamValue PLUGIN_API normalizedParamToPlain (Vst::ParamID, Vst::ParamValue v) override { return v; }
    Vst::ParamValue PLUGIN_API plainParamToNormalized (Vst::ParamID, Vst::ParamValue v) override { return v; }
    Vst::ParamValue PLUGIN_API getParamNormalized (Vst::ParamID) override { return 0.0; }
    tresult PLUGIN_API setParamNormalized (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API setComponentHandler (Vst::IComponentHandler*) override { return kResultOk; }
    IPlugView* PLUGIN_API createView (FIDString) override { return nullptr; }
};

#pragma GCC diagnostic pop

FUID classId()
{
    FUID id;
    EXPECT_TRUE (id.fromString (Vst3PresetFile::componentClassId().toRawUTF8()));
    return id;
}

/** What Steinberg's savePreset writes for this component (and controller). */
juce::MemoryBlock steinbergsFile (Component& component, Controller* controller = nullptr)
{
    IPtr<MemoryStream> stream (new MemoryStream(), false);
    EXPECT_TRUE (Vst::PresetFile::savePreset (stream, classId(), &component, controller));
    return { stream->getData(), (size_t) stream->getSize() };
}

/** A state chunk as the processor writes it, from normalised values. */
juce::MemoryBlock stateChunk (const FactoryPresets::Preset& preset)
{
    std::vector<std::pair<juce::String, float>> values;

    for (size_t i = 0; i < Parameters::all.size(); ++i)
        values.emplace_back (Parameters::all[i].id, Parameters::toNormalised (Parameters::all[i], preset.values[i]));

    juce::MemoryBlock chunk;
    StateChunk::writeSettings ("QuillanthorpeSettings", values, chunk);
    return chunk;
}
} // namespace

TEST (Vst3PresetFile, IsWhatSteinbergsPresetFileWritesAndReads)
{
    for (const auto& preset : FactoryPresets::all())
    {
        SCOPED_TRACE (preset.name);
        const auto ours = Vst3PresetFile::write (stateChunk (preset));

        Component component;
        component.state = Vst3PresetFile::componentState (stateChunk (preset));
        EXPECT_EQ (steinbergsFile (component), ours);

        // Steinberg's loadPreset hands the component what the file holds.
        Component loaded;
        IPtr<MemoryStream> stream (new MemoryStream (const_cast<void*> (ours.getData()), (TSize) ours.getSize()),
                                   false);
        EXPECT_TRUE (Vst::PresetFile::loadPreset (stream, classId(), &loaded));
        EXPECT_EQ (loaded.received, component.state);
    }
}

TEST (Vst3PresetFile, ReadsAPresetSavedWithTheControllersStateToo)
{
    const auto& preset = FactoryPresets::all().front();
    Component component;
    component.state = Vst3PresetFile::componentState (stateChunk (preset));

    for (const auto& controllerState : { juce::MemoryBlock(), juce::MemoryBlock ("controller", 10) })
    {
        Controller controller;
        controller.state = controllerState;
        const auto file = steinbergsFile (component, &controller);
        EXPECT_NE (file, Vst3PresetFile::write (stateChunk (preset))); // a second chunk in the list

        juce::String error;
        const auto chunk = Vst3PresetFile::read (file, error);
        ASSERT_TRUE (chunk.has_value()) << error;
        EXPECT_EQ (*chunk, stateChunk (preset));
    }
}
