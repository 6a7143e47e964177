#pragma once

// A minimal VST 3 host: loads the module, enters it (ModuleEntry on Linux,
// InitDll on Windows), walks
// the factory and drives one component with its edit controller, through
// Steinberg's interface headers only (no SDK implementation code).

#include "HostSupport.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Vst3
{
using namespace Steinberg;

/** Owns one reference to an interface and releases it. */
template <typename Interface>
class Ref
{
public:
    Ref() = default;
    explicit Ref (Interface* p) noexcept : ptr (p) {}
    Ref (Ref&& other) noexcept : ptr (other.ptr) { other.ptr = nullptr; }
    Ref& operator= (Ref&& other) noexcept
    {
        std::swap (ptr, other.ptr);
        return *this;
    }
    Ref (const Ref&) = delete;
    Ref& operator= (const Ref&) = delete;
    ~Ref()
    {
        if (ptr != nullptr)
            ptr->release();
    }

    Interface* get() const noexcept { return ptr; }
    Interface* operator->() const noexcept { return ptr; }
    Interface& operator*() const noexcept { return *ptr; }
    explicit operator bool() const noexcept { return ptr != nullptr; }

private:
    Interface* ptr = nullptr;
};

/** queryInterface with the interface's TUID; an empty Ref when refused. */
template <typename Interface>
Ref<Interface> query (FUnknown* object, const TUID iid)
{
    void* result = nullptr;

    if (object == nullptr || object->queryInterface (iid, &result) != kResultOk)
        return {};

    return Ref<Interface> (static_cast<Interface*> (result));
}

/** The VST 3 module, loaded once for the whole program and entered as the
    platform's hosts do (Platform.h). */
HostTest::LoadedModule& module();

/** GetPluginFactory: a new reference to the module's factory. */
Ref<IPluginFactory> factory();

// Steinberg's interfaces are COM-style: objects are released through
// release(), never deleted through an interface pointer, so the interfaces
// have no virtual destructor and the host classes below implement them as is.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

/** An in-memory stream as hosts hand to getState and setState. */
class MemoryStream : public IBStream, public ISizeableStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::vector<std::uint8_t> content) : data (std::move (content)) {}
    virtual ~MemoryStream() = default;

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override;
    uint32 PLUGIN_API addRef() override { return ++refCount; }
    uint32 PLUGIN_API release() override { return --refCount; } // owned by the test, never deleted here

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override;
    tresult PLUGIN_API tell (int64* pos) override;
    tresult PLUGIN_API getStreamSize (int64& size) override;
    tresult PLUGIN_API setStreamSize (int64 size) override;

    std::vector<std::uint8_t> data;

private:
    std::size_t position = 0;
    uint32 refCount = 1;
};

/** A parameter point as a host sends it in a block: parameter `id` takes
    `value` from sample `offset` of the block on. */
struct Point
{
    Vst::ParamID id;
    int32 offset;
    double value;
};

/** One parameter's points for a block, in the order given. */
class ParamValueQueue final : public Vst::IParamValueQueue
{
public:
    explicit ParamValueQueue (Vst::ParamID paramId) : id (paramId) {}
    virtual ~ParamValueQueue() = default;

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32> (points.size()); }
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override;
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

    std::vector<std::pair<int32, double>> points;

private:
    Vst::ParamID id;
};

/** The input parameter changes of one block: a queue per parameter, in the
    order the parameters first appear among the points, each holding that
    parameter's points in the order given. Building it allocates; reading it,
    as the plug-in does inside process(), does not. */
class ParameterChanges final : public Vst::IParameterChanges
{
public:
    ParameterChanges() = default;
    explicit ParameterChanges (const std::vector<Point>& points);
    virtual ~ParameterChanges() = default;

    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getParameterCount() override { return static_cast<int32> (queues.size()); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override;
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

    void add (const Point&);

    std::vector<ParamValueQueue> queues;
};

#pragma GCC diagnostic pop

/** Points for a whole render: `points[b]` are the points of block b (a
    block without an entry, or past the end of the list, has none). */
using BlockPoints = std::vector<std::vector<Point>>;

/** A component and its edit controller, created through the factory,
    initialised with a host context and connected to each other. */
class Instance
{
public:
    Instance();
    ~Instance();

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    std::vector<std::uint8_t> getState() const;
    tresult setState (std::vector<std::uint8_t> bytes) const;

    /** Normalised value of a parameter as the edit controller reports it. */
    double controllerValue (Vst::ParamID id) const { return controller->getParamNormalized (id); }

    /** setupProcessing (44.1 kHz, 32 bit), setActive, setProcessing. */
    void startPlayback() const;

    /** Runs the signal through process() block by block; the scenario's
        changes arrive as input parameter changes at offset 0 of their blocks. */
    HostTest::StereoSignal process (const HostTest::Scenario&, const HostTest::StereoSignal& input,
                                    const std::vector<int>& blocks,
                                    const std::vector<std::pair<Vst::ParamID, double>>& extraChanges = {}) const;

    /** startPlayback, then the signal through process() block by block, each
        block with its points as input parameter changes. */
    HostTest::StereoSignal process (const HostTest::StereoSignal& input, const std::vector<int>& blocks,
                                    const BlockPoints& points) const;

    /** One process() call on a stereo pair of buffers (in place when the
        two are the same); the host side allocates nothing. */
    tresult processBlock (float** inputs, float** outputs, int32 numSamples, Vst::IParameterChanges* changes) const;

    Ref<Vst::IComponent> component;
    Ref<Vst::IAudioProcessor> processor;
    Ref<Vst::IEditController> controller;

private:
    Ref<Vst::IConnectionPoint> componentConnection, controllerConnection;
    mutable bool playing = false;
};

/** The VST 3 parameter ID of the plug-in's parameter `index`. */
Vst::ParamID parameterId (int index);

/** Text of a zero-terminated UTF-16 field. */
std::u16string text16 (const char16* field, std::size_t size);

/** The 16 bytes of a class ID as 32 upper-case hex digits, in memory order
    (Platform::classIdDigits gives the digits hosts store). */
std::string hex (const char* bytes, std::size_t size = 16);
} // namespace Vst3
