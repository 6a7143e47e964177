/*
 * Drives a VST 2 module through the record its entry point returns: the constructor obtains and
 * optionally opens an effect, dispatch() carries the opcodes, and process() streams a signal
 * through processReplacing. Text and chunk answers are copied out, so callers of text() and
 * chunk() hold no plug-in memory. The destructor suspends and closes the effect, which ends the
 * record's use.
 */
#include "Vst2Host.h"

#include <cstring>
#include <stdexcept>

namespace Vst2
{
HostTest::LoadedModule& module()
{
    static HostTest::LoadedModule loaded (HostTest::modulePath ("QUILLANTHORPE_TEST_VST2", QUILLANTHORPE_VST2_MODULE));
    return loaded;
}

std::intptr_t hostCallback (AEffect*, std::int32_t opcode, std::int32_t, std::intptr_t, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

Effect::Effect (bool open) : Effect (module(), open) {}

Effect::Effect (const HostTest::LoadedModule& vstModule, bool open, HostCallback host)
{
    auto entry = reinterpret_cast<EntryPoint> (vstModule.symbol ("VSTPluginMain"));

    // Throwing here keeps the destructor from running, so no opcode is sent through a null record.
    if (entry == nullptr || (effect = entry (host)) == nullptr)
        throw std::runtime_error ("VSTPluginMain gave no effect");

    if (open)
        dispatch (effOpen);
}

Effect::~Effect()
{
    // Sent even when playback never started; nothing may use the record after effClose.
    dispatch (effMainsChanged, 0, 0);
    dispatch (effClose);
}

std::intptr_t Effect::dispatch (std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr,
                                float opt) const
{
    return effect->dispatcher (effect, opcode, index, value, ptr, opt);
}

std::string Effect::text (std::int32_t opcode, std::int32_t index) const
{
    char buffer[256] {};
    dispatch (opcode, index, 0, buffer);
    // strnlen stops at 256 bytes when the answer has no terminator.
    return std::string (buffer, strnlen (buffer, sizeof (buffer)));
}

std::vector<std::uint8_t> Effect::chunk (bool program) const
{
    void* data = nullptr;
    const auto size = dispatch (effGetChunk, program ? 1 : 0, 0, &data);

    if (size <= 0 || data == nullptr)
        return {};

    const auto* bytes = static_cast<const std::uint8_t*> (data);
    return { bytes, bytes + size };
}

void Effect::startPlayback() const
{
    // The rate travels in opt, the block size in value, both before the resume.
    dispatch (effSetSampleRate, 0, 0, nullptr, static_cast<float> (HostTest::sampleRate));
    dispatch (effSetBlockSize, 0, HostTest::maxBlockSize);
    dispatch (effMainsChanged, 0, 1);
}

// The block sizes must not add up to more than the input's length, or the pointers run past the
// buffers; with a smaller sum the rest of the output stays silent.
HostTest::StereoSignal Effect::process (const HostTest::Scenario& scenario, const HostTest::StereoSignal& input,
                                        const std::vector<int>& blocks) const
{
    startPlayback();

    HostTest::StereoSignal output;
    output.left.assign (input.size(), 0.0f);
    output.right.assign (input.size(), 0.0f);

    // The host keeps its input untouched: a copy, so that an effect writing
    // to its inputs cannot go unnoticed.
    auto in = input;
    std::size_t position = 0;

    for (int b = 0; b < static_cast<int> (blocks.size()); ++b)
    {
        for (const auto& change : scenario.changes)
            if (change.beforeBlock == b)
                effect->setParameter (effect, change.index, change.value);

        float* inputs[] { in.left.data() + position, in.right.data() + position };
        float* outputs[] { output.left.data() + position, output.right.data() + position };
        effect->processReplacing (effect, inputs, outputs, blocks[static_cast<std::size_t> (b)]);
        position += static_cast<std::size_t> (blocks[static_cast<std::size_t> (b)]);
    }

    return output;
}
} // namespace Vst2
