/*
 * Loads a VST 3 module, creates a component with its edit controller and plays audio through them
 * block by block. Module loading is done once and shared: factory() goes through module(), and the
 * Instance constructor goes through factory(). MemoryStream carries state between component and
 * controller, and ParameterChanges groups parameter points into one queue per parameter for a
 * single process call. An Instance has to be started before it processes; the process overloads do
 * that themselves, while processBlock leaves it to the caller.
 */
#include "Vst3Host.h"
#include "Platform.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <tuple>

namespace Vst3
{
namespace
{
bool sameIid (const TUID a, const TUID b) noexcept { return std::memcmp (a, b, sizeof (TUID)) == 0; }

// The caller picks the interface through the static type of self: the pointer is stored as void*,
// so no later cast can adjust it. A class with several interface bases must therefore cast to the
// right base first, as MemoryStream does.
template <typename Interface>
tresult answer (Interface* self, void** obj)
{
    self->addRef();
    *obj = self;
    return kResultOk;
}

// COM-style interfaces without virtual destructors (see Vst3Host.h).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

/** The host context handed to initialize(): a name and nothing else. */
class HostApplication final : public Vst::IHostApplication
{
public:
    virtual ~HostApplication() = default;

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        if (sameIid (queried, FUnknown_iid) || sameIid (queried, Vst::IHostApplication_iid))
            return answer (this, obj);

        *obj = nullptr;
        return kNoInterface;
    }

    // The one host context is a namespace-scope object, so references are not counted; the
    // constant 1 never tells a caller that the object is gone.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const std::u16string hostName = u"Quillanthorpe host test";
        // Filling all 128 units first leaves the copied name zero-terminated, whatever the buffer
        // held before.
        std::fill (name, name + 128, char16 {});
        std::copy (hostName.begin(), hostName.end(), name);
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
};

// One context serves the component and the controller of every Instance. Both get a raw pointer to
// it in initialize(), so it has to outlive them.
HostApplication hostApplication;

#pragma GCC diagnostic pop

/* The module a host loads from a bundle it found: a VST 3 bundle <name>.vst3
   holds Contents/<arch>/<name><extension>, with <arch> x86_64-linux and the
   extension .so on Linux, x86_64-win and .vst3 on Windows. The architecture
   folder and the extension are those the build gave the module. */
std::string moduleInBundle (std::string bundle)
{
    const std::string separators = "/\\";

    // Trailing separators would leave an empty name below: "/x/Foo.vst3/" becomes "/x/Foo.vst3",
    // which gives the name "Foo". The size check keeps a lone "/" from being emptied.
    while (bundle.size() > 1 && separators.find (bundle.back()) != std::string::npos)
        bundle.pop_back();

    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
    // the name.
    std::string name = bundle.substr (bundle.find_last_of (separators) + 1);
    const std::string extension = ".vst3";

    if (name.size() > extension.size()
        && name.compare (name.size() - extension.size(), extension.size(), extension) == 0)
        name.resize (name.size() - extension.size());

    // The build's module path supplies the folder and extension. For
    // ".../Contents/x86_64-linux/P.so", archEnd is the slash before "P.so", archStart is the first
    // character of "x86_64-linux", and the extension is ".so". The path must contain a separator
    // and a dot for this to work.
    const std::string built = QUILLANTHORPE_VST3_MODULE;
    const auto archEnd = built.find_last_of (separators);
    const auto archStart = built.find_last_of (separators, archEnd - 1) + 1;
    const auto moduleExtension = built.substr (built.find_last_of ('.'));

    return bundle + "/Contents/" + built.substr (archStart, archEnd - archStart) + "/" + name + moduleExtension;
}

/* The built module, or the one inside the bundle named by QUILLANTHORPE_TEST_VST3
   (an installed copy). */
std::string modulePath()
{
    const auto bundle = HostTest::modulePath ("QUILLANTHORPE_TEST_VST3", "");
    return bundle.empty() ? std::string (QUILLANTHORPE_VST3_MODULE) : moduleInBundle (bundle);
}
} // namespace

HostTest::LoadedModule& module()
{
    // A function-local static runs its initialiser once, even with concurrent first callers. If
    // loading or entering throws, it stays uninitialised and the next call tries again.
    static HostTest::LoadedModule loaded = []
    {
        HostTest::LoadedModule m (modulePath());

        if (! HostTest::Platform::enterVst3Module (m))
            throw std::runtime_error ("entering the VST 3 module failed");

        return m;
    }();

    return loaded;
}

Ref<IPluginFactory> factory()
{
    // The entry point returns a reference the caller already owns, so Ref takes it over without
    // addRef. A missing symbol gives an empty Ref, which the caller has to test.
    auto getFactory = reinterpret_cast<IPluginFactory* (*) ()> (module().symbol ("GetPluginFactory"));
    return Ref<IPluginFactory> (getFactory != nullptr ? getFactory() : nullptr);
}

tresult PLUGIN_API ParamValueQueue::queryInterface (const TUID queried, void** obj)
{
    if (sameIid (queried, FUnknown_iid) || sameIid (queried, Vst::IParamValueQueue_iid))
        return answer (this, obj);

    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API ParamValueQueue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    // A refused index leaves sampleOffset and value as they were.
    if (index < 0 || index >= getPointCount())
        return kResultFalse;

    std::tie (sampleOffset, value) = points[static_cast<std::size_t> (index)];
    return kResultTrue;
}

ParameterChanges::ParameterChanges (const std::vector<Point>& points)
{
    for (const auto& point : points)
        add (point);
}

tresult PLUGIN_API ParameterChanges::queryInterface (const TUID queried, void** obj)
{
    if (sameIid (queried, FUnknown_iid) || sameIid (queried, Vst::IParameterChanges_iid))
        return answer (this, obj);

    *obj = nullptr;
    return kNoInterface;
}

// The pointer leads into the queues vector, so a later add() that creates a queue can invalidate
// it. Finish adding before handing the object to a plug-in.
Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    return index >= 0 && index < getParameterCount() ? &queues[static_cast<std::size_t> (index)] : nullptr;
}

void ParameterChanges::add (const Point& point)
{
    // Points for ids 7, 3, 7 give two queues: the first for 7 with two points, the second for 3
    // with one. The search is linear in the number of queues.
    auto queue = std::find_if (queues.begin(), queues.end(),
                               [&] (auto& q)
                               {
        return q.getParameterId() == point.id;
    });

    // emplace may reallocate and invalidate the old iterator, so the one it returns is used below.
    if (queue == queues.end())
        queue = queues.emplace (queues.end(), point.id);

    queue->points.emplace_back (point.offset, point.value);
}

tresult PLUGIN_API MemoryStream::queryInterface (const TUID queried, void** obj)
{
    // Both bases derive from FUnknown, so a plain conversion would be ambiguous. The IBStream side
    // answers for FUnknown each time, which keeps the object's identity pointer the same.
    if (sameIid (queried, FUnknown_iid) || sameIid (queried, IBStream_iid))
        return answer (static_cast<IBStream*> (this), obj);

    if (sameIid (queried, ISizeableStream_iid))
        return answer (static_cast<ISizeableStream*> (this), obj);

    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    // A negative count reads nothing, and a read past the end is cut short: with 10 bytes,
    // position 8 and a request for 4, n is 2. The result is still kResultOk, so a caller sees the
    // short read only through numBytesRead. The subtraction relies on position never exceeding the
    // size.
    const auto n = std::min (static_cast<std::size_t> (std::max (numBytes, 0)), data.size() - position);
    std::memcpy (buffer, data.data() + position, n);
    position += n;

    if (numBytesRead != nullptr)
        *numBytesRead = static_cast<int32> (n);

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0)
        return kInvalidArgument;

    const auto n = static_cast<std::size_t> (numBytes);
    // Writing overwrites in place and grows the data only when needed: 10 bytes, position 8 and 4
    // new bytes give 12. A write in the middle keeps the tail. The resize must come before the
    // copy, as it can move the storage.
    data.resize (std::max (data.size(), position + n));
    std::memcpy (data.data() + position, buffer, n);
    position += n;

    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;

    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek (int64 pos, int32 mode, int64* result)
{
    // Any mode other than set or current counts from the end.
    const auto base = mode == kIBSeekSet ? 0
        : mode == kIBSeekCur             ? static_cast<int64> (position)
                                         : static_cast<int64> (data.size());

    // The end itself is a valid position, but nothing beyond it is; read() depends on that. A
    // refused seek does not move the position.
    if (base + pos < 0 || base + pos > static_cast<int64> (data.size()))
        return kResultFalse;

    position = static_cast<std::size_t> (base + pos);

    if (result != nullptr)
        *result = static_cast<int64> (position);

    return kResultTrue;
}

tresult PLUGIN_API MemoryStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;

    *pos = static_cast<int64> (position);
    return kResultTrue;
}

tresult PLUGIN_API MemoryStream::getStreamSize (int64& size)
{
    size = static_cast<int64> (data.size());
    return kResultTrue;
}

tresult PLUGIN_API MemoryStream::setStreamSize (int64 size)
{
    // Growing appends zero bytes, and a negative size empties the stream. The position is then
    // pulled back so that it stays within the data.
    data.resize (static_cast<std::size_t> (std::max<int64> (size, 0)));
    position = std::min (position, data.size());
    return kResultTrue;
}

Instance::Instance()
{
    const auto f = factory();

    if (! f)
        throw std::runtime_error ("GetPluginFactory gave no factory");

    PClassInfo componentClass;

    // Class 0 of the factory has to be the component; the controller's class is asked of the
    // component further down.
    if (f->getClassInfo (0, &componentClass) != kResultOk)
        throw std::runtime_error ("no class 0");

    void* obj = nullptr;

    if (f->createInstance (componentClass.cid, Vst::IComponent_iid, &obj) != kResultOk || obj == nullptr)
        throw std::runtime_error ("cannot create the component");

    // createInstance hands over a reference, which Ref adopts and later releases.
    component = Ref<Vst::IComponent> (static_cast<Vst::IComponent*> (obj));
    component->initialize (&hostApplication);
    processor = query<Vst::IAudioProcessor> (component.get(), Vst::IAudioProcessor_iid);

    TUID controllerClass {};
    component->getControllerClassId (controllerClass);
    obj = nullptr;

    if (f->createInstance (controllerClass, Vst::IEditController_iid, &obj) != kResultOk || obj == nullptr)
        throw std::runtime_error ("cannot create the edit controller");

    controller = Ref<Vst::IEditController> (static_cast<Vst::IEditController*> (obj));
    controller->initialize (&hostApplication);

    componentConnection = query<Vst::IConnectionPoint> (component.get(), Vst::IConnectionPoint_iid);
    controllerConnection = query<Vst::IConnectionPoint> (controller.get(), Vst::IConnectionPoint_iid);

    // Connecting is optional and happens only when both sides offer a connection point. Each side
    // must be told of the other, hence two calls.
    if (componentConnection && controllerConnection)
    {
        componentConnection->connect (controllerConnection.get());
        controllerConnection->connect (componentConnection.get());
    }

    // Hosts bring the controller in line with the component's state.
    MemoryStream state;
    component->getState (&state);
    // Writing the state left the position at its end; without the rewind the controller would read
    // zero bytes.
    state.seek (0, IBStream::kIBSeekSet, nullptr);
    controller->setComponentState (&state);
}

// Undoes the set-up in reverse: stop processing, deactivate, disconnect, terminate. The Ref
// members release their objects only after this body, so every call here still reaches a live
// object.
Instance::~Instance()
{
    if (playing)
    {
        processor->setProcessing (false);
        component->setActive (false);
    }

    if (componentConnection && controllerConnection)
    {
        componentConnection->disconnect (controllerConnection.get());
        controllerConnection->disconnect (componentConnection.get());
    }

    controller->terminate();
    component->terminate();
}

std::vector<std::uint8_t> Instance::getState() const
{
    MemoryStream stream;
    // A failed getState gives an empty vector, even if some bytes were written.
    return component->getState (&stream) == kResultOk ? stream.data : std::vector<std::uint8_t> {};
}

tresult Instance::setState (std::vector<std::uint8_t> bytes) const
{
    MemoryStream stream (std::move (bytes));
    const auto result = component->setState (&stream);

    // The host then hands the same state to the controller.
    stream.seek (0, IBStream::kIBSeekSet, nullptr);
    controller->setComponentState (&stream);
    // Only the component's answer is reported; the controller's result is not part of it.
    return result;
}

void Instance::startPlayback() const
{
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, HostTest::maxBlockSize, HostTest::sampleRate };

    // Set-up comes before activation, since VST 3 expects setupProcessing on an inactive
    // component.
    if (processor->setupProcessing (setup) != kResultTrue)
        throw std::runtime_error ("setupProcessing refused 32-bit processing");

    component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    component->setActive (true);
    processor->setProcessing (true);
    // Set last, once everything has been started, so that the destructor knows to stop it. The
    // flag is mutable because the playback methods are const.
    playing = true;
}

HostTest::StereoSignal Instance::process (const HostTest::Scenario& scenario, const HostTest::StereoSignal& input,
                                          const std::vector<int>& blocks,
                                          const std::vector<std::pair<Vst::ParamID, double>>& extraChanges) const
{
    BlockPoints points (blocks.size());

    // Each change goes to its block's entry: with 4 blocks, beforeBlock 2 lands in points[2],
    // while -1 or 4 is dropped.
    for (const auto& change : scenario.changes)
        if (change.beforeBlock >= 0 && change.beforeBlock < static_cast<int> (blocks.size()))
            points[static_cast<std::size_t> (change.beforeBlock)].push_back (
                { parameterId (change.index), 0, change.value });

    // Extra changes join the first block behind the scenario's own, so for the same parameter they
    // come later in its queue. front() needs at least one block.
    if (! points.empty())
        for (const auto& [id, value] : extraChanges)
            points.front().push_back ({ id, 0, value });

    return process (input, blocks, points);
}

HostTest::StereoSignal Instance::process (const HostTest::StereoSignal& input, const std::vector<int>& blocks,
                                          const BlockPoints& points) const
{
    startPlayback();

    HostTest::StereoSignal output;
    output.left.assign (input.size(), 0.0f);
    output.right.assign (input.size(), 0.0f);

    // The host keeps its input untouched: a copy, so that a plug-in writing
    // to its inputs cannot go unnoticed.
    auto in = input;
    std::size_t position = 0;

    // The block sizes must not add up to more than the input's length, as the pointers advance
    // without a check. Blocks of 64 and 32 start at samples 0 and 64.
    for (std::size_t b = 0; b < blocks.size(); ++b)
    {
        ParameterChanges changes (b < points.size() ? points[b] : std::vector<Point> {});
        float* inputs[] { in.left.data() + position, in.right.data() + position };
        float* outputs[] { output.left.data() + position, output.right.data() + position };

        if (processBlock (inputs, outputs, blocks[b], &changes) != kResultTrue)
            throw std::runtime_error ("process() failed");

        position += static_cast<std::size_t> (blocks[b]);
    }

    return output;
}

tresult Instance::processBlock (float** inputs, float** outputs, int32 numSamples,
                                Vst::IParameterChanges* changes) const
{
    // The bus and process structures live on the stack and point to the caller's buffers, so they
    // are valid for this one call only.
    Vst::AudioBusBuffers inBus, outBus;
    inBus.numChannels = 2;
    inBus.channelBuffers32 = inputs;
    outBus.numChannels = 2;
    outBus.channelBuffers32 = outputs;

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = changes;

    return processor->process (data);
}

Vst::ParamID parameterId (int index)
{
    // The ID is a hash of the parameter's textual id, not its position in the list. The index is
    // not checked and must be within that list.
    return HostTest::parameterIdHash (HostTest::pluginParameters()[static_cast<std::size_t> (index)].id);
}

std::u16string text16 (const char16* field, std::size_t size)
{
    // char16 is char16_t on Linux but wchar_t (also 16 bits) on Windows:
    // copied unit by unit.
    const auto* end = std::find (field, field + size, char16 {});
    std::u16string text;

    for (const auto* c = field; c != end; ++c)
        text += static_cast<char16_t> (*c);

    return text;
}

std::string hex (const char* bytes, std::size_t size)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string result;

    for (std::size_t i = 0; i < size; ++i)
    {
        // Plain char may be signed, and a negative value would index outside the digits. As
        // unsigned, the byte 0xAF gives 10 and 15, hence "AF".
        const auto b = static_cast<unsigned char> (bytes[i]);
        result += digits[b >> 4];
        result += digits[b & 15];
    }

    return result;
}
} // namespace Vst3
