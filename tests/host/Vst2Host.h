#pragma once

// A minimal VST 2.4 host: the effect record and the time info as hosts
// declare them (the x86-64 and the 32-bit x86 layouts), the opcodes this
// program uses, and an effect instance made through the module's entry point.

#include "HostSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Vst2
{
struct AEffect;

using HostCallback = std::intptr_t (*) (AEffect*, std::int32_t opcode, std::int32_t index, std::intptr_t value,
                                        void* ptr, float opt);
using Dispatcher = std::intptr_t (*) (AEffect*, std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr,
                                      float opt);
using ProcessProc = void (*) (AEffect*, float** inputs, float** outputs, std::int32_t sampleFrames);
using ProcessDoubleProc = void (*) (AEffect*, double** inputs, double** outputs, std::int32_t sampleFrames);
using SetParameterProc = void (*) (AEffect*, std::int32_t index, float value);
using GetParameterProc = float (*) (AEffect*, std::int32_t index);
using EntryPoint = AEffect* (*) (HostCallback);

struct AEffect
{
    std::int32_t magic;
    Dispatcher dispatcher;
    ProcessProc process; // the old accumulating process
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    std::int32_t numPrograms;
    std::int32_t numParams;
    std::int32_t numInputs;
    std::int32_t numOutputs;
    std::int32_t flags;
    std::intptr_t resvd1;
    std::intptr_t resvd2;
    std::int32_t initialDelay;
    std::int32_t realQualities;
    std::int32_t offQualities;
    float ioRatio;
    void* object;
    void* user;
    std::int32_t uniqueID;
    std::int32_t version;
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    char future[56];
};

#if INTPTR_MAX == INT64_MAX
static_assert (offsetof (AEffect, dispatcher) == 8);
static_assert (offsetof (AEffect, process) == 16);
static_assert (offsetof (AEffect, setParameter) == 24);
static_assert (offsetof (AEffect, getParameter) == 32);
static_assert (offsetof (AEffect, numPrograms) == 40);
static_assert (offsetof (AEffect, numParams) == 44);
static_assert (offsetof (AEffect, numInputs) == 48);
static_assert (offsetof (AEffect, numOutputs) == 52);
static_assert (offsetof (AEffect, flags) == 56);
static_assert (offsetof (AEffect, resvd1) == 64);
static_assert (offsetof (AEffect, resvd2) == 72);
static_assert (offsetof (AEffect, initialDelay) == 80);
static_assert (offsetof (AEffect, realQualities) == 84);
static_assert (offsetof (AEffect, offQualities) == 88);
static_assert (offsetof (AEffect, ioRatio) == 92);
static_assert (offsetof (AEffect, object) == 96);
static_assert (offsetof (AEffect, user) == 104);
static_assert (offsetof (AEffect, uniqueID) == 112);
static_assert (offsetof (AEffect, version) == 116);
static_assert (offsetof (AEffect, processReplacing) == 120);
static_assert (offsetof (AEffect, processDoubleReplacing) == 128);
static_assert (sizeof (AEffect) == 192);
#else
// 32-bit x86: pointers and the reserved words are 4 bytes, so every field is.
static_assert (offsetof (AEffect, dispatcher) == 4);
static_assert (offsetof (AEffect, process) == 8);
static_assert (offsetof (AEffect, setParameter) == 12);
static_assert (offsetof (AEffect, getParameter) == 16);
static_assert (offsetof (AEffect, numPrograms) == 20);
static_assert (offsetof (AEffect, numParams) == 24);
static_assert (offsetof (AEffect, numInputs) == 28);
static_assert (offsetof (AEffect, numOutputs) == 32);
static_assert (offsetof (AEffect, flags) == 36);
static_assert (offsetof (AEffect, resvd1) == 40);
static_assert (offsetof (AEffect, resvd2) == 44);
static_assert (offsetof (AEffect, initialDelay) == 48);
static_assert (offsetof (AEffect, realQualities) == 52);
static_assert (offsetof (AEffect, offQualities) == 56);
static_assert (offsetof (AEffect, ioRatio) == 60);
static_assert (offsetof (AEffect, object) == 64);
static_assert (offsetof (AEffect, user) == 68);
static_assert (offsetof (AEffect, uniqueID) == 72);
static_assert (offsetof (AEffect, version) == 76);
static_assert (offsetof (AEffect, processReplacing) == 80);
static_assert (offsetof (AEffect, processDoubleReplacing) == 84);
static_assert (sizeof (AEffect) == 144);
#endif

struct ERect
{
    std::int16_t top, left, bottom, right;
};

/** What audioMasterGetTime answers: 88 bytes on every platform (the doubles
    come first, so 32-bit x86 aligns nothing differently). */
struct TimeInfo
{
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    std::int32_t timeSigNumerator;
    std::int32_t timeSigDenominator;
    std::int32_t smpteOffset;
    std::int32_t smpteFrameRate;
    std::int32_t samplesToNextClock;
    std::int32_t flags;
};

static_assert (offsetof (TimeInfo, cycleEndPos) == 56);
static_assert (offsetof (TimeInfo, timeSigNumerator) == 64);
static_assert (offsetof (TimeInfo, timeSigDenominator) == 68);
static_assert (offsetof (TimeInfo, smpteOffset) == 72);
static_assert (offsetof (TimeInfo, smpteFrameRate) == 76);
static_assert (offsetof (TimeInfo, samplesToNextClock) == 80);
static_assert (offsetof (TimeInfo, flags) == 84);
static_assert (sizeof (TimeInfo) == 88);

/** TimeInfo::flags: the transport's state, and which fields hold a value. */
enum TimeFlags : std::int32_t
{
    kVstTransportChanged = 1 << 0,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15
};

/** A TimeInfo::smpteFrameRate. */
constexpr std::int32_t kVstSmpte25fps = 1;

enum Opcode : std::int32_t
{
    effOpen = 0,
    effClose = 1,
    effGetProgram = 3,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditClose = 15,
    effGetChunk = 23,
    effSetChunk = 24,
    effGetPlugCategory = 35,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effGetVstVersion = 58,
    effSetProcessPrecision = 77
};

enum HostOpcode : std::int32_t
{
    audioMasterVersion = 1,
    audioMasterGetTime = 7
};

enum Flags : std::int32_t
{
    effFlagsHasEditor = 1,
    effFlagsCanReplacing = 0x10,
    effFlagsProgramChunks = 0x20,
    effFlagsIsSynth = 0x100,
    effFlagsNoSoundInStop = 0x200,
    effFlagsCanDoubleReplacing = 0x1000
};

constexpr std::int32_t fourCharCode (const char (&code)[5]) noexcept
{
    return static_cast<std::int32_t> ((static_cast<std::uint32_t> (static_cast<unsigned char> (code[0])) << 24)
                                      | (static_cast<std::uint32_t> (static_cast<unsigned char> (code[1])) << 16)
                                      | (static_cast<std::uint32_t> (static_cast<unsigned char> (code[2])) << 8)
                                      | static_cast<std::uint32_t> (static_cast<unsigned char> (code[3])));
}

/** The VST 2 module, loaded once for the whole program. */
HostTest::LoadedModule& module();

/** The host callback: answers audioMasterVersion with 2400, everything else 0. */
std::intptr_t hostCallback (AEffect*, std::int32_t opcode, std::int32_t, std::intptr_t, void*, float);

/** One effect instance, made through VSTPluginMain and closed by effClose. */
class Effect
{
public:
    /** An instance of this plug-in's module. */
    explicit Effect (bool open = true);

    /** An instance of any VST 2 module (another plug-in, for comparisons),
        made with `host` as its host callback. */
    explicit Effect (const HostTest::LoadedModule& vstModule, bool open = true, HostCallback host = hostCallback);
    ~Effect();

    Effect (const Effect&) = delete;
    Effect& operator= (const Effect&) = delete;

    AEffect& operator*() const noexcept { return *effect; }
    AEffect* operator->() const noexcept { return effect; }

    std::intptr_t dispatch (std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0, void* ptr = nullptr,
                            float opt = 0.0f) const;

    /** A text answer of up to 256 bytes (names, strings). */
    std::string text (std::int32_t opcode, std::int32_t index = 0) const;

    /** effGetChunk: `program` false asks for the bank, true for the program. */
    std::vector<std::uint8_t> chunk (bool program) const;

    /** Sets the rate and block size and resumes, as hosts do before playback. */
    void startPlayback() const;

    /** Runs the signal through processReplacing block by block, applying the
        scenario's changes through setParameter before their blocks. */
    HostTest::StereoSignal process (const HostTest::Scenario&, const HostTest::StereoSignal& input,
                                    const std::vector<int>& blocks) const;

private:
    AEffect* effect = nullptr;
};
} // namespace Vst2
