/*
 * Moves values between presets or command line options and a juce::AudioProcessor's parameters,
 * which are looked up by ID. Single values are written through setParameter, which normalises them
 * from the parameter's own unit. configuredSettings runs the whole path on a temporary processor:
 * preset chunk, command line values, then the chain settings that result.
 */
#include "Settings.h"

#include "PluginProcessor.h"

namespace Render
{
juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->paramID == id)
                return ranged;

    return nullptr;
}

void setParameter (juce::AudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = findParameter (processor, id);
    // An unknown ID stops a debug build here; in a release build the call changes nothing.
    jassert (parameter != nullptr);

    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float getParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    auto* parameter = findParameter (processor, id);
    // An unknown ID reads as 0, with no assertion.
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
}

void applyFactoryPreset (juce::AudioProcessor& processor, const FactoryPresets::Preset& preset)
{
    // Values pair with parameters by position, so a preset's values must follow the order of
    // Parameters::all.
    for (size_t i = 0; i < Parameters::all.size(); ++i)
        setParameter (processor, Parameters::all[i].id, preset.values[i]);
}

void applyParameters (juce::AudioProcessor& processor, const ParameterValues& values)
{
    const auto setIf = [&processor] (const char* id, const auto& value)
    {
        // An option that was not given leaves the processor's present value alone.
        if (value.has_value())
            setParameter (processor, id, static_cast<float> (*value));
    };

    setIf ("bypassed", values.bypass);
    setIf ("hq", values.hq);
    setIf ("trimInput", values.trim);
    setIf ("gateThr", values.threshold);
    setIf ("gateRel", values.release);
    setIf ("mixPops", values.pops);
    setIf ("mixGhosts", values.ghosts);
    setIf ("trimOut", values.boost);
    setIf ("clipOutput", values.clip);
}

void configureProcessor (juce::AudioProcessor& processor, const juce::MemoryBlock& preset, const ParameterValues& values)
{
    if (! preset.isEmpty())
        processor.setStateInformation (preset.getData(), (int) preset.getSize());

    // This comes after the preset, so that a command line value replaces the restored one.
    applyParameters (processor, values);
}

ProcessingChain::Settings configuredSettings (const juce::MemoryBlock& preset, const ParameterValues& values)
{
    QuillanthorpeAudioProcessor processor;
    configureProcessor (processor, preset, values);
    return processor.currentSettings();
}
} // namespace Render
