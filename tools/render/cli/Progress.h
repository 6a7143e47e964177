/*
 * Draws a text bar on the error stream, each redraw starting with a carriage return so that it
 * covers the one before.
 */
#pragma once

#include "system/System.h"

#include <juce_core/juce_core.h>

namespace Render
{
/** A progress bar on a terminal, redrawn when its percentage changes, and
    wiped when it goes away. */
class ProgressBar
{
public:
    ProgressBar (bool enabled, const char* label) : shown (enabled), what (label) {}

    ~ProgressBar()
    {
        // Beside its label a full bar takes 48 columns, so 60 blanks cover labels of up to 12
        // characters.
        if (shown && drawn)
            System::write (System::Stream::error, "\r" + juce::String::repeatedString (" ", 60) + "\r");
    }

    void update (juce::int64 done, juce::int64 total)
    {
        if (! shown || total <= 0)
            return;

        const auto percent = (int) (done * 100 / total);

        if (percent == lastPercent)
            return;

        lastPercent = percent;
        drawn = true;
        // Integer division rounds down: 1 of 3 gives 33 percent, 13 marks and 27 dots.
        const auto filled = percent * 40 / 100;
        juce::String bar;
        bar << "\r" << what << " [" << juce::String::repeatedString ("#", filled)
            << juce::String::repeatedString (".", 40 - filled) << "] " << percent << "%";
        System::write (System::Stream::error, bar);
    }

private:
    bool shown, drawn = false;
    // Only the pointer is kept, so the label must outlive the bar.
    const char* what;
    int lastPercent = -1;
};
} // namespace Render
