#include "Cleanup.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>

#if ! JUCE_WINDOWS
 #include <unistd.h>
#endif

namespace Render::Cleanup
{
namespace
{
// A render holds at most four temporary files (output, three stems) plus a
// plot, a preset and a report, and one folder: fixed slots, no allocation in
// the handler.
constexpr int maxSlots = 16;
constexpr size_t maxPath = 4096;

struct Slot
{
    std::atomic<bool> used { false };
    bool folder = false;
    char path[maxPath] {};
};

std::array<Slot, maxSlots> slots;

#if ! JUCE_WINDOWS
constexpr int handledSignals[] { SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };

extern "C" void removeAndRaise (int signal)
{
    // Files first, so that a folder holding them is empty when its turn comes.
    for (auto& slot : slots)
        if (slot.used.load() && ! slot.folder)
            ::unlink (slot.path);

    for (auto& slot : slots)
        if (slot.used.load() && slot.folder)
            ::rmdir (slot.path);

    // Then end as the signal would have: the shell sees the usual status.
    std::signal (signal, SIG_DFL);
    std::raise (signal);
}
#endif
} // namespace

#if JUCE_WINDOWS
// Windows has none of these signals; its console control handler takes their
// place (Ctrl+C, Ctrl+Break, a closed console window). Not yet installed.
void installSignalHandlers() {}
#else
void installSignalHandlers()
{
    struct sigaction action {};
    action.sa_handler = removeAndRaise;
    sigemptyset (&action.sa_mask);

    for (auto signal : handledSignals)
        sigaddset (&action.sa_mask, signal);

    // A signal during the cleanup does not interrupt it; SA_RESETHAND
    // makes a second crash in the handler end the process.
    action.sa_flags = static_cast<int> (SA_RESETHAND);

    for (auto signal : handledSignals)
    {
        // A signal ignored on entry stays ignored: a shell starts background
        // jobs with SIGINT ignored, and Ctrl-C must not end them.
        struct sigaction previous {};
        sigaction (signal, nullptr, &previous);

        if (previous.sa_handler != SIG_IGN)
            sigaction (signal, &action, nullptr);
    }
}
#endif

Registration::Registration (const juce::File& path, Kind kind)
{
    const auto text = path.getFullPathName().toStdString();

    if (text.size() >= maxPath)
        return;

    for (int i = 0; i < maxSlots; ++i)
    {
        auto& s = slots[(size_t) i];

        if (s.used.load())
            continue;

        std::memcpy (s.path, text.c_str(), text.size() + 1);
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

CreatedFolder::CreatedFolder (const juce::File& f)
    : folder (f)
{
    registration.emplace (folder, Registration::Kind::folder);
}

CreatedFolder::~CreatedFolder()
{
    if (registration.has_value() && folder.isDirectory()
        && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles) == 0)
        folder.deleteRecursively();
}

void CreatedFolder::keep()
{
    registration.reset();
}
} // namespace Render::Cleanup
