/*
 * Passes the command line's text to System::write: plain output goes out unchanged, while errors
 * and warnings get a fixed prefix and a line end.
 */
#include "Messages.h"

#include "system/System.h"

namespace Render
{
void printOutput (const juce::String& text) { System::write (System::Stream::output, text); }

void printError (const juce::String& message)
{
    System::write (System::Stream::error, "quillanthorpe-render: error: " + message + "\n");
}

void printWarning (const juce::String& message)
{
    System::write (System::Stream::error, "quillanthorpe-render: warning: " + message + "\n");
}
} // namespace Render
