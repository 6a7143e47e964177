// VST 2 interface definitions for JUCE's VST 2 client, taken from fst (Debian's
// fst-dev), with the numbers and layouts hosts actually use.
//
// fst gives every opcode and constant it has not identified a placeholder
// number (100000 + its line in fst.h), and its time info is not the layout
// hosts hand over. JUCE's wrapper compares host opcodes against those names,
// passes them to the host callback and reads the host's time info through
// them, so with fst alone a plug-in would ignore effSetBypass and
// effGetTailSize, send hosts meaningless requests, never recognise a SMPTE
// frame rate, and read 8 bytes past the host's time info. Each such name is
// parked under another identifier while fst.h is read and then defined below.
//
// JUCE includes this file inside `namespace Vst2`.

#pragma once

#define effKeysRequired             fstPlaceholder_effKeysRequired
#define effGetNumMidiInputChannels  fstPlaceholder_effGetNumMidiInputChannels
#define effGetNumMidiOutputChannels fstPlaceholder_effGetNumMidiOutputChannels
#define effSetBypass                fstPlaceholder_effSetBypass
#define effGetTailSize              fstPlaceholder_effGetTailSize
#define audioMasterUpdateDisplay    fstPlaceholder_audioMasterUpdateDisplay
#define audioMasterIOChanged        fstPlaceholder_audioMasterIOChanged
#define audioMasterVendorSpecific   fstPlaceholder_audioMasterVendorSpecific
#define kVstPinIsActive             fstPlaceholder_kVstPinIsActive
#define kVstPinUseSpeaker           fstPlaceholder_kVstPinUseSpeaker
#define kVstPinIsStereo             fstPlaceholder_kVstPinIsStereo
#define kVstMaxProgNameLen          fstPlaceholder_kVstMaxProgNameLen
#define kVstMaxVendorStrLen         fstPlaceholder_kVstMaxVendorStrLen
#define kVstMaxProductStrLen        fstPlaceholder_kVstMaxProductStrLen
#define kVstSmpte24fps              fstPlaceholder_kVstSmpte24fps
#define kVstSmpte25fps              fstPlaceholder_kVstSmpte25fps
#define kVstSmpte2997fps            fstPlaceholder_kVstSmpte2997fps
#define kVstSmpte30fps              fstPlaceholder_kVstSmpte30fps
#define kVstSmpte2997dfps           fstPlaceholder_kVstSmpte2997dfps
#define kVstSmpte30dfps             fstPlaceholder_kVstSmpte30dfps
#define kVstSmpteFilm16mm           fstPlaceholder_kVstSmpteFilm16mm
#define kVstSmpteFilm35mm           fstPlaceholder_kVstSmpteFilm35mm
#define kVstSmpte239fps             fstPlaceholder_kVstSmpte239fps
#define kVstSmpte249fps             fstPlaceholder_kVstSmpte249fps
#define kVstSmpte599fps             fstPlaceholder_kVstSmpte599fps
#define kVstSmpte60fps              fstPlaceholder_kVstSmpte60fps
#define VstTimeInfo                 fstPlaceholder_VstTimeInfo

#include <pluginterfaces/fst/fst.h>

#undef effKeysRequired
#undef effGetNumMidiInputChannels
#undef effGetNumMidiOutputChannels
#undef effSetBypass
#undef effGetTailSize
#undef audioMasterUpdateDisplay
#undef audioMasterIOChanged
#undef audioMasterVendorSpecific
#undef kVstPinIsActive
#undef kVstPinUseSpeaker
#undef kVstPinIsStereo
#undef kVstMaxProgNameLen
#undef kVstMaxVendorStrLen
#undef kVstMaxProductStrLen
#undef kVstSmpte24fps
#undef kVstSmpte25fps
#undef kVstSmpte2997fps
#undef kVstSmpte30fps
#undef kVstSmpte2997dfps
#undef kVstSmpte30dfps
#undef kVstSmpteFilm16mm
#undef kVstSmpteFilm35mm
#undef kVstSmpte239fps
#undef kVstSmpte249fps
#undef kVstSmpte599fps
#undef kVstSmpte60fps
#undef VstTimeInfo

// Plug-in opcodes (host to plug-in).
constexpr auto effSetBypass                = static_cast<t_fstPluginOpcode> (44);
constexpr auto effGetTailSize              = static_cast<t_fstPluginOpcode> (52);
constexpr auto effKeysRequired             = static_cast<t_fstPluginOpcode> (57);
constexpr auto effGetNumMidiInputChannels  = static_cast<t_fstPluginOpcode> (78);
constexpr auto effGetNumMidiOutputChannels = static_cast<t_fstPluginOpcode> (79);

// Host opcodes (plug-in to host).
constexpr auto audioMasterIOChanged        = static_cast<t_fstHostOpcode> (13);
constexpr auto audioMasterVendorSpecific   = static_cast<t_fstHostOpcode> (35);
constexpr auto audioMasterUpdateDisplay    = static_cast<t_fstHostOpcode> (42);

// Pin property flags.
constexpr int kVstPinIsActive   = 1 << 0;
constexpr int kVstPinIsStereo   = 1 << 1;
constexpr int kVstPinUseSpeaker = 1 << 2;

// The sizes of the host's text buffers, terminating zero included. fst's
// 25, 128 and 128 are larger than the buffers hosts pass: text written up to
// them would run past a host's buffer.
constexpr int kVstMaxProgNameLen   = 24;
constexpr int kVstMaxVendorStrLen  = 64;
constexpr int kVstMaxProductStrLen = 64;

// What the host answers audioMasterGetTime with: 88 bytes. fst's struct is
// 96, with two fields of its own at 72 and 76 and the SMPTE fields after the
// flags, so reading the SMPTE frame rate read 4 bytes past the host's struct
// (and its offset 8 bytes past) whenever the host set kVstSmpteValid.
struct VstTimeInfo
{
    double samplePos;              // the block's first sample, counted from the song's start
    double sampleRate;
    double nanoSeconds;            // system time
    double ppqPos;                 // in quarter notes
    double tempo;                  // in beats per minute
    double barStartPos;            // the last bar's start, in quarter notes
    double cycleStartPos;          // the loop's start, in quarter notes
    double cycleEndPos;            // the loop's end, in quarter notes
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;          // in 80ths of a frame
    VstInt32 smpteFrameRate;       // one of the kVstSmpte rates below
    VstInt32 samplesToNextClock;   // to the next MIDI clock
    VstInt32 flags;                // kVstTransport* and kVst*Valid
};

// VstTimeInfo::smpteFrameRate. There is no 8 or 9.
constexpr VstInt32 kVstSmpte24fps    = 0;
constexpr VstInt32 kVstSmpte25fps    = 1;
constexpr VstInt32 kVstSmpte2997fps  = 2;
constexpr VstInt32 kVstSmpte30fps    = 3;
constexpr VstInt32 kVstSmpte2997dfps = 4;
constexpr VstInt32 kVstSmpte30dfps   = 5;
constexpr VstInt32 kVstSmpteFilm16mm = 6;
constexpr VstInt32 kVstSmpteFilm35mm = 7;
constexpr VstInt32 kVstSmpte239fps   = 10;
constexpr VstInt32 kVstSmpte249fps   = 11;
constexpr VstInt32 kVstSmpte599fps   = 12;
constexpr VstInt32 kVstSmpte60fps    = 13;

// The layouts hosts use for what crosses between host and plug-in. The time
// info holds no pointer and starts with its doubles, so it is the same on
// 64-bit and on 32-bit x86; the structures with pointers are checked for both.
static_assert (sizeof (VstInt32) == 4 && sizeof (double) == 8, "VST 2 integers are 32-bit, its reals 64-bit");

static_assert (__builtin_offsetof (VstTimeInfo, cycleEndPos) == 56, "eight doubles first");
static_assert (__builtin_offsetof (VstTimeInfo, timeSigNumerator) == 64, "time signature at 64");
static_assert (__builtin_offsetof (VstTimeInfo, timeSigDenominator) == 68, "time signature at 64");
static_assert (__builtin_offsetof (VstTimeInfo, smpteOffset) == 72, "SMPTE offset at 72");
static_assert (__builtin_offsetof (VstTimeInfo, smpteFrameRate) == 76, "SMPTE frame rate at 76");
static_assert (__builtin_offsetof (VstTimeInfo, samplesToNextClock) == 80, "samples to the next clock at 80");
static_assert (__builtin_offsetof (VstTimeInfo, flags) == 84, "flags at 84");
static_assert (sizeof (VstTimeInfo) == 88, "the host's time info is 88 bytes");

// JUCE writes the label, flags, arrangement type and short label of the
// host's pin properties, the labels as at most kVstMaxLabelLen + 1 and
// kVstMaxShortLabelLen + 1 bytes: the last byte written is at 80.
static_assert (kVstMaxLabelLen == 64 && kVstMaxShortLabelLen == 8, "pin label sizes");
static_assert (__builtin_offsetof (VstPinProperties, flags) == 64, "pin flags after the 64-byte label");
static_assert (__builtin_offsetof (VstPinProperties, arrangementType) == 68, "pin arrangement type at 68");
static_assert (__builtin_offsetof (VstPinProperties, shortLabel) == 72, "pin short label at 72");

static_assert (__builtin_offsetof (VstSpeakerArrangement, speakers) == 8, "speakers after type and count");
static_assert (__builtin_offsetof (VstSpeakerProperties, type) == 80, "speaker type after four floats and a 64-byte name");
static_assert (sizeof (VstSpeakerProperties) == 112, "a speaker is 112 bytes");
static_assert (sizeof (ERect) == 8, "four 16-bit edges");
static_assert (__builtin_offsetof (VstMidiEvent, midiData) == 24 && sizeof (VstMidiEvent) == 32, "MIDI event");

#if __SIZEOF_POINTER__ == 8
static_assert (__builtin_offsetof (VstEvents, events) == 16, "event list after count and reserved word");
static_assert (__builtin_offsetof (VstMidiSysexEvent, sysexDump) == 32 && sizeof (VstMidiSysexEvent) == 48, "SysEx event");
static_assert (__builtin_offsetof (AEffect, numPrograms) == 40, "effect record");
static_assert (__builtin_offsetof (AEffect, flags) == 56, "effect record");
static_assert (__builtin_offsetof (AEffect, initialDelay) == 80, "effect record");
static_assert (__builtin_offsetof (AEffect, object) == 96, "effect record");
static_assert (__builtin_offsetof (AEffect, uniqueID) == 112, "effect record");
static_assert (__builtin_offsetof (AEffect, processReplacing) == 120, "effect record");
static_assert (__builtin_offsetof (AEffect, processDoubleReplacing) == 128, "effect record");
#elif __SIZEOF_POINTER__ == 4
static_assert (__builtin_offsetof (VstEvents, events) == 8, "event list after count and reserved word");
static_assert (__builtin_offsetof (VstMidiSysexEvent, sysexDump) == 24 && sizeof (VstMidiSysexEvent) == 32, "SysEx event");
static_assert (__builtin_offsetof (AEffect, numPrograms) == 20, "effect record");
static_assert (__builtin_offsetof (AEffect, flags) == 36, "effect record");
static_assert (__builtin_offsetof (AEffect, initialDelay) == 48, "effect record");
static_assert (__builtin_offsetof (AEffect, object) == 64, "effect record");
static_assert (__builtin_offsetof (AEffect, uniqueID) == 72, "effect record");
static_assert (__builtin_offsetof (AEffect, processReplacing) == 80, "effect record");
static_assert (__builtin_offsetof (AEffect, processDoubleReplacing) == 84, "effect record");
#else
 #error "VST 2 layouts are checked for 32-bit and 64-bit pointers only"
#endif
