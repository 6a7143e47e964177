#pragma once

#include <juce_core/juce_core.h>

#include <iostream>
#include <string>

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
        if (shown && drawn)
            std::cerr << "\r" << std::string (60, ' ') << "\r" << std::flush;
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
        const auto filled = (size_t) (percent * 40 / 100);
        std::cerr << "\r" << what << " [" << std::string (filled, '#') << std::string (40 - filled, '.') << "] "
                  << percent << "%" << std::flush;
    }

private:
    bool shown, drawn = false;
    const char* what;
    int lastPercent = -1;
};
} // namespace Render
