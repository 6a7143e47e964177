#include "Cleanup.h"

#include "system/System.h"

#include <array>
#include <atomic>

namespace Render::Cleanup
{
namespace
{
// A render holds at most four temporary files (output, three stems) plus a
// plot, a preset and a report, and one folder: fixed slots, no allocation in
// the handler.
constexpr int maxSlots = 16;

struct Slot
{
    std::atomic<bool> used { false };
    bool folder = false;
    System::HandlerPath path;
};

std::array<Slot, maxSlots> slots;

void removeRegisteredPaths() noexcept
{
    // Files first, so that a folder holding them is empty when its turn comes.
    for (auto& slot : slots)
        if (slot.used.load() && ! slot.folder)
            System::removeFile (slot.path);

    for (auto& slot : slots)
        if (slot.used.load() && slot.folder)
            System::removeEmptyFolder (slot.path);
}
} // namespace

void installSignalHandlers() { System::onTermination (removeRegisteredPaths); }

Registration::Registration (const juce::File& path, Kind kind)
{
    for (int i = 0; i < maxSlots; ++i)
    {
        auto& s = slots[(size_t) i];

        if (s.used.load())
            continue;

        if (! s.path.assign (path))
            return;

        s.folder = kind == Kind::folder;
        s.used.store (true);
        slot = i;
        return;
    }

    jassertfalse; // more temporary paths than slots
}

Registration::~Registration()
{
    if (slot >= 0)
        slots[(size_t) slot].used.store (false);
}

CreatedFolder::CreatedFolder (const juce::File& f) : folder (f)
{
    registration.emplace (folder, Registration::Kind::folder);
}

CreatedFolder::~CreatedFolder()
{
    if (registration.has_value() && folder.isDirectory()
        && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles) == 0)
        folder.deleteRecursively();
}

void CreatedFolder::keep() { registration.reset(); }
} // namespace Render::Cleanup
