// The renderer's system calls on Linux (and other POSIX systems).
#include "System.h"

#include <csignal>
#include <cstring>
#include <iostream>
#include <unistd.h>

namespace Render::System
{
namespace
{
void (*terminationHandler)() noexcept = nullptr;

constexpr int handledSignals[] { SIGINT, SIGTERM, SIGHUP, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };

extern "C" void handleSignal (int signal)
{
    if (terminationHandler != nullptr)
        terminationHandler();

    // Then end as the signal would have: the shell sees the usual status.
    std::signal (signal, SIG_DFL);
    std::raise (signal);
}
} // namespace

juce::StringArray arguments (int argc, char** argv)
{
    juce::StringArray result;

    for (int i = 1; i < argc; ++i)
        result.add (juce::String::fromUTF8 (argv[i]));

    return result;
}

void write (Stream stream, const juce::String& text)
{
    auto& out = stream == Stream::output ? std::cout : std::cerr;
    out << text.toRawUTF8() << std::flush;
}

bool errorOutputIsTerminal() { return isatty (STDERR_FILENO) != 0; }

SNDFILE* createSoundFile (const juce::File& file, SF_INFO& info)
{
    return sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
}

int closeSoundFile (SNDFILE* file) { return sf_close (file); }

bool HandlerPath::assign (const juce::File& path)
{
    const auto utf8 = path.getFullPathName().toStdString();

    if (utf8.size() >= capacity)
        return false;

    std::memcpy (text, utf8.c_str(), utf8.size() + 1);
    return true;
}

void removeFile (const HandlerPath& path) noexcept { ::unlink (path.text); }

void removeEmptyFolder (const HandlerPath& path) noexcept { ::rmdir (path.text); }

void onTermination (void (*handler)() noexcept)
{
    terminationHandler = handler;

    struct sigaction action
    {
    };
    action.sa_handler = handleSignal;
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
        struct sigaction previous
        {
        };
        sigaction (signal, nullptr, &previous);

        if (previous.sa_handler != SIG_IGN)
            sigaction (signal, &action, nullptr);
    }
}
namespace
{
// A process's start time (field 22 of /proc/PID/stat, in clock ticks since
// boot), or empty when there is no such process.
juce::String startTimeOf (const juce::String& pid)
{
    const auto stat = juce::File ("/proc/" + pid + "/stat").loadFileAsString();

    // The name in parentheses may hold spaces: the fields after it count from its end.
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
    return fields.size() > 19 ? fields[19] : juce::String();
}
} // namespace

juce::String processTag()
{
    const auto pid = juce::String ((int) ::getpid());
    return pid + "-" + startTimeOf (pid);
}

bool isRunning (const juce::String& tag)
{
    const auto pid = tag.upToFirstOccurrenceOf ("-", false, false);
    const auto started = startTimeOf (pid);
    return started.isNotEmpty() && started == tag.fromFirstOccurrenceOf ("-", false, false);
}
} // namespace Render::System
