// JUCE's VST 2 client, compiled on its own so that the build can rename its
// exported entry points (VSTPluginMain and main become juceVstPluginMain and
// juceVstMain) before Vst2Entry.cpp takes their place.
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST2.cpp>
