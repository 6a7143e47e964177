#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class QuillanthorpeAudioProcessor;

/** The plug-in's own window: a plain 400 x 300 light grey panel. The processor
    reports no editor, so hosts show their generic parameter views and open this
    only when a VST 2 host asks for an editor regardless.
*/
class QuillanthorpeAudioProcessorEditor : public juce::AudioProcessorEditor,
                                          public juce::Button::Listener,
                                          public juce::Slider::Listener,
                                          public juce::ComboBox::Listener,
                                          public juce::Timer
{
public:
    explicit QuillanthorpeAudioProcessorEditor (QuillanthorpeAudioProcessor&);
    ~QuillanthorpeAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void timerCallback() override;

private:
    [[maybe_unused]] QuillanthorpeAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillanthorpeAudioProcessorEditor)
};
