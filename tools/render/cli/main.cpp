// quillanthorpe-render: runs Quillanthorpe's processor offline over audio files.
#include "Messages.h"
#include "Options.h"
#include "output/Cleanup.h"
#include "pipeline/Demo.h"
#include "pipeline/Render.h"
#include "system/System.h"

#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    // JUCE's GUI support (fonts, images) without a display.
    juce::ScopedJuceInitialiser_GUI juce;

    // Ctrl-C, a kill or a crash leaves no temporary file behind.
    Render::Cleanup::installSignalHandlers();

    const auto arguments = Render::System::arguments (argc, argv);
    const auto parsed = Render::parseOptions (arguments);

    if (parsed.error.isNotEmpty())
    {
        Render::printError (parsed.error);
        return Render::usageError;
    }

    const auto& options = parsed.options;

    if (options.manPage)
    {
        Render::printOutput (Render::manPageText());
        return Render::success;
    }

    if (options.version)
    {
        Render::printOutput (Render::versionText());
        return Render::success;
    }

    if (options.help || arguments.isEmpty())
    {
        Render::printOutput (Render::helpText());
        return arguments.isEmpty() ? Render::usageError : Render::success;
    }

    if (options.demoDir.isNotEmpty())
        return Render::runDemo (options);

    if (options.input.isEmpty())
        return Render::savePresetOnly (options);

    return Render::renderFile (options);
}
