// Steinberg's own preset file code (public.sdk's vstpresetfile.cpp) and what
// it needs from the SDK's base library, from the VST 3 SDK that comes with
// Debian's JUCE, compiled as JUCE's VST 3 host compiles it: one translation
// unit, in this order. The reference Vst3PresetFileTests.cpp holds the
// project's .vstpreset files against. Not the project's code: built without
// its warning flags.
#include <base/source/baseiids.cpp>
#include <base/source/fbuffer.cpp>
#include <base/source/fdebug.cpp>
#include <base/source/fobject.cpp>
#include <base/source/fstreamer.cpp>
#include <base/source/fstring.cpp>
#include <base/thread/source/flock.cpp>
#include <pluginterfaces/base/coreiids.cpp>
#include <base/source/updatehandler.cpp>
#include <pluginterfaces/base/conststringtable.cpp>
#include <pluginterfaces/base/funknown.cpp>
#include <pluginterfaces/base/ustring.cpp>
#include <public.sdk/source/common/memorystream.cpp>
#include <public.sdk/source/vst/vstinitiids.cpp>
#include <public.sdk/source/vst/vstpresetfile.cpp>
