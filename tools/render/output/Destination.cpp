/*
 * Tests a destination in a fixed order and returns the first objection as a message, empty when
 * there is none. The comparison with the input comes before the force test, so --force cannot
 * overwrite the input.
 */
#include "Destination.h"

#include <filesystem>

namespace Render
{
juce::String checkDestination (const juce::File& target, bool force, const juce::File& input)
{
    const auto name = target.getFullPathName();

    if (input != juce::File())
    {
        std::error_code ec;
        const std::filesystem::path a (input.getFullPathName().toStdString());
        const std::filesystem::path b (name.toStdString());

        // A link to the input has another path but is the same file, which equivalent() detects;
        // an error lands in ec and counts as different.
        if (target == input || (target.exists() && std::filesystem::equivalent (a, b, ec)))
            return "output " + name + " is the input file; choose another name";
    }

    if (target.isDirectory())
        return "output " + name + " is a directory";

    if (target.exists() && ! force)
        return "output " + name + " exists (use --force to overwrite it)";

    if (! target.getParentDirectory().isDirectory())
        return "cannot write " + name + ": " + target.getParentDirectory().getFullPathName()
            + " is not an existing folder";

    return {};
}

} // namespace Render
