#pragma once

#include "FactoryPresets.h"
#include "ProcessingChain.h"
#include "cli/Options.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace Render
{
/** The parameter with the given ID, or nullptr. */
juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id);

/** Sets a parameter to a value in its own unit the way a host does: through
    the host-notifying path, with the value normalised by the parameter's range. */
void setParameter (juce::AudioProcessor& processor, const juce::String& id, float value);

/** Configures a processor as a host restoring a preset and then moving
    controls would: the preset chunk (if any) through setStateInformation, then
    each value given on the command line. */
void configureProcessor (juce::AudioProcessor& processor, const juce::MemoryBlock& preset, const ParameterValues& values);

/** The chain's settings of a processor so configured. */
ProcessingChain::Settings configuredSettings (const juce::MemoryBlock& preset, const ParameterValues& values);

/** Applies every value given on the command line. */
void applyParameters (juce::AudioProcessor& processor, const ParameterValues& values);

/** Sets all nine parameters to a factory preset's values, as a host loading it would. */
void applyFactoryPreset (juce::AudioProcessor& processor, const FactoryPresets::Preset& preset);

/** A parameter's current value in its own unit. */
float getParameter (juce::AudioProcessor& processor, const juce::String& id);
} // namespace Render
