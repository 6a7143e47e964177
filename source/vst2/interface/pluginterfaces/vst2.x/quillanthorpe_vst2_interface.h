// VST 2 interface definitions for JUCE's VST 2 client, taken from fst (Debian's
// fst-dev), with the numbers hosts actually use.
//
// fst gives every opcode it has not identified a placeholder number
// (100000 + its line in fst.h). JUCE's wrapper compares host opcodes against
// those names and passes them to the host callback, so with fst alone a plug-in
// would ignore effSetBypass and effGetTailSize and send hosts meaningless
// requests. Each such name is parked under another identifier while fst.h is
// read and then bound to its real value below.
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
