#include "Messages.h"

#include <iostream>

namespace Render
{
void printError (const juce::String& message)
{
    std::cerr << "quillanthorpe-render: error: " << message.toStdString() << std::endl;
}

void printWarning (const juce::String& message)
{
    std::cerr << "quillanthorpe-render: warning: " << message.toStdString() << std::endl;
}
} // namespace Render
