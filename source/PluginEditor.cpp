#include "PluginEditor.h"

#include "PluginProcessor.h"

QuillanthorpeAudioProcessorEditor::QuillanthorpeAudioProcessorEditor (QuillanthorpeAudioProcessor& p)
    : AudioProcessorEditor (p), processor (p)
{
    // The editor has no parent and no look-and-feel of its own yet, so this is
    // the default look-and-feel, shared by the whole process.
    getLookAndFeel().setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::black);
    setSize (400, 300);
    startTimer (30);
}

QuillanthorpeAudioProcessorEditor::~QuillanthorpeAudioProcessorEditor() = default;

void QuillanthorpeAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::lightgrey);
    g.setColour (juce::Colours::black);
}

void QuillanthorpeAudioProcessorEditor::resized() {}
void QuillanthorpeAudioProcessorEditor::buttonClicked (juce::Button*) {}
void QuillanthorpeAudioProcessorEditor::sliderValueChanged (juce::Slider*) {}
void QuillanthorpeAudioProcessorEditor::comboBoxChanged (juce::ComboBox*) {}
void QuillanthorpeAudioProcessorEditor::timerCallback() {}
