// The VST 2 entry points of Quillanthorpe.
//
// JUCE's VST 2 client does almost everything a VST 2 host needs, but JUCE
// 7.0.5 shows hosts a few values of its own that Quillanthorpe must not:
//
//  - the effect record's version holds the raw version code (0x10000) and
//    effGetVendorVersion answers the same; hosts must see 100, the code's four
//    bytes read as decimal digits;
//  - the record's flags carry effFlagsNoSoundInStop, which JUCE adds whenever
//    the tail is zero;
//  - effCanDo says yes to "supportsViewDpiScaling" and "hasCockosExtensions",
//    and effVendorSpecific answers requests other than the VST 3 class-ID
//    query.
//
// JUCE defines VSTPluginMain and, on Linux, `main` (through an asm label) in
// its client, so neither can be renamed by a macro. The build compiles that
// client on its own and renames its two symbols in the object file
// (objcopy --redefine-sym, see CMakeLists.txt) to juceVstPluginMain and
// juceVstMain. The functions below are the module's real entry points: they
// let JUCE build its effect, correct the record, and put a dispatcher in
// front of JUCE's that answers the few requests above and passes every other
// request through unchanged.

#include <juce_core/juce_core.h>

#include <cstring>

namespace Vst2
{
#include "pluginterfaces/vst2.x/aeffectx.h"
}

extern "C" Vst2::AEffect* juceVstPluginMain (Vst2::audioMasterCallback);

namespace
{
constexpr auto fourCharCode (const char (&code)[5]) noexcept
{
    return (juce::int32) (((juce::uint32) (unsigned char) code[0] << 24)
                          | ((juce::uint32) (unsigned char) code[1] << 16)
                          | ((juce::uint32) (unsigned char) code[2] << 8) | (juce::uint32) (unsigned char) code[3]);
}

// VST 2 hosts read the version as four decimal digits, one per byte of the
// version code: 0x00010000 (1.0.0) is 100.
constexpr Vst2::VstInt32 decimalVersion (unsigned int code) noexcept
{
    return (Vst2::VstInt32) (((code >> 24) & 0xffu) * 1000u + ((code >> 16) & 0xffu) * 100u
                             + ((code >> 8) & 0xffu) * 10u + (code & 0xffu));
}

constexpr auto vst2Version = decimalVersion (JucePlugin_VersionCode);

Vst2::VstIntPtr canDo (const char* text) noexcept
{
    if (text == nullptr)
        return 0;

    struct Answer
    {
        const char* text;
        Vst2::VstIntPtr answer;
    };

    static constexpr Answer answers[] {
        { "receiveVstEvents", -1 },   { "receiveVstMidiEvent", -1 },  { "receiveVstMidiEvents", -1 },
        { "sendVstEvents", -1 },      { "sendVstMidiEvent", -1 },     { "sendVstMidiEvents", -1 },
        { "receiveVstTimeInfo", 1 },  { "conformsToWindowRules", 1 }, { "bypass", 1 },
        { "openCloseAnyThread", -1 },
    };

    for (const auto& a : answers)
        if (std::strcmp (text, a.text) == 0)
            return a.answer;

    return 0; // "MPE" included: the processor does not support it
}

bool isClassIdRequest (Vst2::VstInt32 index, Vst2::VstIntPtr value, const void* ptr) noexcept
{
    return (index == fourCharCode ("stCA") || index == fourCharCode ("stCa")) && value == fourCharCode ("FUID")
        && ptr != nullptr;
}

// JUCE's dispatcher is one static function shared by every instance.
Vst2::AEffectDispatcherProc juceDispatcher = nullptr;

Vst2::VstIntPtr dispatcher (Vst2::AEffect* effect, int opcode, int index, Vst2::VstIntPtr value, void* const ptr,
                            float opt)
{
    switch (opcode)
    {
        case Vst2::effGetVendorVersion: return vst2Version;

        case Vst2::effCanDo: return canDo (static_cast<const char*> (ptr));

        case Vst2::effVendorSpecific:
            // Only the VST 3 class-ID query is answered (by JUCE).
            return isClassIdRequest (index, value, ptr) ? juceDispatcher (effect, opcode, index, value, ptr, opt) : 0;

        default: return juceDispatcher (effect, opcode, index, value, ptr, opt);
    }
}

Vst2::AEffect* createEffect (Vst2::audioMasterCallback host)
{
    auto* effect = juceVstPluginMain (host);

    if (effect == nullptr)
        return nullptr;

    juceDispatcher = effect->dispatcher;
    effect->dispatcher = dispatcher;
    effect->version = vst2Version;
    effect->flags &= ~(Vst2::t_fstPtrInt) Vst2::effFlagsNoSoundInStop;
    return effect;
}
} // namespace

// The module's two exports, marked here since JUCE's own marking went with the
// symbols it was attached to. `main` cannot be a C++ function's name, so the
// function has another name and is exported as `main`: through an assembler
// label on Linux, and through the module definition file (windows/vst2.def)
// on Windows, whose linker looks the label up with its own symbol prefix.
#if defined(_WIN32)
 #define QUILLANTHORPE_VST2_EXPORT extern "C"
 #define QUILLANTHORPE_EXPORTED_AS_MAIN
#else
 #define QUILLANTHORPE_VST2_EXPORT extern "C" __attribute__ ((visibility ("default")))
 #define QUILLANTHORPE_EXPORTED_AS_MAIN asm("main")
#endif

QUILLANTHORPE_VST2_EXPORT Vst2::AEffect* VSTPluginMain (Vst2::audioMasterCallback host);
QUILLANTHORPE_VST2_EXPORT Vst2::AEffect* VSTPluginMain (Vst2::audioMasterCallback host) { return createEffect (host); }

// Older hosts look for `main`; it is a C symbol here, not a program entry.
QUILLANTHORPE_VST2_EXPORT Vst2::AEffect* quillanthorpeVstMain (Vst2::audioMasterCallback host)
    QUILLANTHORPE_EXPORTED_AS_MAIN;
QUILLANTHORPE_VST2_EXPORT Vst2::AEffect* quillanthorpeVstMain (Vst2::audioMasterCallback host)
{
    return createEffect (host);
}
