// The plug-in's own window: a plain 400 x 300 light grey panel, which also
// sets the default look-and-feel's rotary slider fill colour to black.
#include <PluginEditor.h>
#include <PluginProcessor.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr auto fillColourId = juce::Slider::rotarySliderFillColourId;

juce::LookAndFeel& defaultLookAndFeel() { return juce::LookAndFeel::getDefaultLookAndFeel(); }

std::unique_ptr<juce::AudioProcessorEditor> makeEditor (QuillanthorpeAudioProcessor& processor)
{
    return std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());
}

/** Counts the pixels of an image that differ from one colour. */
int pixelsOtherThan (const juce::Image& image, juce::uint32 argb)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getARGB() != argb)
                ++count;

    return count;
}
} // namespace

TEST (Editor, Is400By300AtTheOrigin)
{
    QuillanthorpeAudioProcessor processor;
    auto editor = makeEditor (processor);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 400, 300));
    EXPECT_EQ (editor->getNumChildComponents(), 0);
}

TEST (Editor, PaintsOneUniformLightGreyRectangle)
{
    QuillanthorpeAudioProcessor processor;
    auto editor = makeEditor (processor);

    // Start from a transparent image with a contrasting corner, so that any
    // pixel the editor leaves unpainted shows.
    juce::Image image (juce::Image::ARGB, 400, 300, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::red);
        g.fillRect (0, 0, 10, 10);
        editor->paintEntireComponent (g, true);
    }
    EXPECT_EQ (pixelsOtherThan (image, 0xffd3d3d3), 0);

    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    ASSERT_EQ (snapshot.getWidth(), 400);
    ASSERT_EQ (snapshot.getHeight(), 300);
    EXPECT_EQ (pixelsOtherThan (snapshot, 0xffd3d3d3), 0);
}

// The editor writes the colour into the process-wide default look-and-feel, so
// it outlives the editor. The colour is first set to something else here, so
// that editors made by other tests in this binary cannot make the test pass.
TEST (Editor, MakesTheDefaultRotaryFillBlackForTheRestOfTheProcess)
{
    auto& lookAndFeel = defaultLookAndFeel();
    lookAndFeel.setColour (fillColourId, juce::Colours::red);
    ASSERT_EQ (lookAndFeel.findColour (fillColourId), juce::Colours::red);

    QuillanthorpeAudioProcessor processor;
    {
        auto editor = makeEditor (processor);
        EXPECT_EQ (&editor->getLookAndFeel(), &lookAndFeel);
        EXPECT_EQ (lookAndFeel.findColour (fillColourId).getARGB(), 0xff000000u);
    }
    EXPECT_EQ (lookAndFeel.findColour (fillColourId).getARGB(), 0xff000000u);
    EXPECT_TRUE (lookAndFeel.isColourSpecified (fillColourId));

    // A second editor, while and after the first is around, changes nothing
    // more. (JUCE keeps one entry per colour ID by construction; its public API
    // does not expose the entry count.)
    {
        auto first = makeEditor (processor);
        auto second = makeEditor (processor);
        EXPECT_EQ (lookAndFeel.findColour (fillColourId).getARGB(), 0xff000000u);
    }
    EXPECT_EQ (lookAndFeel.findColour (fillColourId).getARGB(), 0xff000000u);

    // Other colours of the default look-and-feel are left alone.
    const auto trackColour = lookAndFeel.findColour (juce::Slider::trackColourId);
    const auto outlineColour = lookAndFeel.findColour (juce::Slider::rotarySliderOutlineColourId);
    makeEditor (processor).reset();
    EXPECT_EQ (lookAndFeel.findColour (juce::Slider::trackColourId), trackColour);
    EXPECT_EQ (lookAndFeel.findColour (juce::Slider::rotarySliderOutlineColourId), outlineColour);
}

// Components that use the default look-and-feel pick the colour up.
TEST (Editor, SlidersElsewhereSeeTheBlackFill)
{
    QuillanthorpeAudioProcessor processor;
    makeEditor (processor).reset();

    juce::Slider slider;
    EXPECT_EQ (slider.findColour (fillColourId).getARGB(), 0xff000000u);
}
