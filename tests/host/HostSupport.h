#pragma once

// What the two host helpers share: loading a module the way hosts do, the
// module's exported symbols, the test signal and the in-process reference.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace HostTest
{
/** A module loaded as the platform's hosts load plug-ins: dlopen
    (RTLD_NOW | RTLD_LOCAL) on Linux, LoadLibraryW on Windows (ModuleLinux.cpp,
    ModuleWindows.cpp). The module stays loaded for the rest of the process,
    as it does in most hosts: JUCE's threads inside it must not outlive their
    code. */
class LoadedModule
{
public:
    explicit LoadedModule (std::string path);

    void* symbol (const char* name) const;
    /** True when `address` lies inside this module (dladdr names its file;
        on Windows GetModuleHandleExW names the module). */
    bool contains (const void* address) const;

    const std::string& getPath() const noexcept { return path; }
    void* getHandle() const noexcept { return handle; }

private:
    std::string path;
    void* handle = nullptr;
};

/** The file a module is loaded from: the path in the environment variable
    `variable` when it is set and not empty (to test an installed copy, as the
    package test does), otherwise `builtPath`, the module as built. */
std::string modulePath (const char* variable, const char* builtPath);

/** The names a module exports, read from its file: the defined symbols of
    an ELF module's dynamic symbol table, the names of a Windows module's
    export directory. What any host (or any other code in the process) can
    find in it. */
std::set<std::string> exportedSymbols (const std::string& path);

/** A stereo channel pair, one vector per channel. */
struct StereoSignal
{
    std::vector<float> left, right;
    std::size_t size() const noexcept { return left.size(); }
};

/** A deterministic drum-like test signal: loud hits with quiet ghost notes
    between them, each a noise burst with an exponential decay, slightly
    different in the two channels. */
StereoSignal drumSignal (std::size_t numSamples);

/** Uneven block sizes, 1 to 1024 samples, covering `total` samples. */
std::vector<int> unevenBlocks (std::size_t total);

/** A parameter change made by the host before a given block. */
struct ParameterChange
{
    int beforeBlock;
    int index;   // the plug-in's parameter index
    float value; // normalised
};

/** A processing scenario: parameter changes (normalised values) made by
    the host after preparing for playback, before the blocks they name. */
struct Scenario
{
    const char* name;
    std::vector<ParameterChange> changes; // beforeBlock 0: before the first block
};

constexpr double sampleRate = 44100.0;
constexpr int maxBlockSize = 65536; // the largest block the host programs hand over

/** Runs the scenario through QuillanthorpeAudioProcessor in this process:
    prepareToPlay, then processBlock per block, in place. With a reference
    file named in the environment, the result is recorded into it or
    replayed from it (ReferenceStore.h). */
StereoSignal processInProcess (const Scenario&, const StereoSignal& input, const std::vector<int>& blocks);

/** The processor's getStateInformation after setting the given normalised
    values on a fresh in-process processor; recorded or replayed as
    processInProcess is. */
std::vector<std::uint8_t> inProcessState (const std::vector<std::pair<int, float>>& values = {});

/** State chunks that once made the restore loop forever or read outside the
    chunk, each with a label: a host must be able to hand any of them over and
    get its call back at once with the state unchanged. */
struct DamagedChunk
{
    const char* label;
    std::vector<std::uint8_t> bytes;
};

const std::vector<DamagedChunk>& damagedChunks();

/** The processor's chunk framing around a text (the state element). */
std::vector<std::uint8_t> framedChunk (const std::string& text);

/** Parameter values written in a state chunk with more digits than the
    plug-in writes, and the float each must read as on every platform. */
struct ForeignNumber
{
    int index; // a parameter whose normalised value is its value (range 0 to 1)
    const char* id;
    const char* text;
    float value;
};

const std::vector<ForeignNumber>& foreignNumbers();

/** A chunk that sets the foreignNumbers() and leaves the rest as it is. */
std::vector<std::uint8_t> foreignNumbersChunk();

/** Compares two signals by their float bits; returns a description of the
    first difference, or an empty string when they are identical. */
std::string firstBitDifference (const StereoSignal& expected, const StereoSignal& actual);

/** The 32-bit hash of a parameter's string ID: h = h * 31 + c, unsigned. */
std::uint32_t parameterIdHash (const std::u32string& id);

/** Parameter string IDs, display names and normalised defaults of the plug-in. */
struct ParameterSpec
{
    const char32_t* id;
    const char16_t* name;
    double defaultNormalised;
    bool isBool;
};

const std::vector<ParameterSpec>& pluginParameters();

/** A parameter's text at a normalised value, as every format shows it: two
    decimals for the continuous parameters, "On" and "Off" for the switches. */
struct ParameterText
{
    int index;
    float normalised;
    const char* text;
};

const std::vector<ParameterText>& parameterTexts();

/** Text a user types into a host's field and the normalised value it names. */
const std::vector<ParameterText>& typedParameterTexts();
} // namespace HostTest
