// JUCE 7.0.5's WebAssembly port declares File::getSpecialLocation, which its
// core refers to, but defines it nowhere. The engine has no file system:
// there is no special folder to find.
#include <juce_core/juce_core.h>

juce::File juce::File::getSpecialLocation (SpecialLocationType) { return {}; }
