// The renderer's system calls on Windows.
#include "System.h"

#include <windows.h>
#include <shellapi.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <io.h>

namespace Render::System
{
namespace
{
void (*terminationHandler)() noexcept = nullptr;
HANDLE mainThread = nullptr;
std::atomic<bool> terminating { false };

// The audio files being written: their handles are closed by the termination
// handler, since Windows removes no file that a handle holds open. Fixed
// slots: the handler allocates nothing.
struct OpenSoundFile
{
    std::atomic<SNDFILE*> file { nullptr };
    std::atomic<HANDLE> handle { INVALID_HANDLE_VALUE };
    int descriptor = -1;
};

std::array<OpenSoundFile, 8> openSoundFiles;

HANDLE standardHandle (Stream stream)
{
    return GetStdHandle (stream == Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool isConsole (HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode (handle, &mode) != 0;
}

// Closes the handles of the files being written, runs the handler once.
void cleanUp() noexcept
{
    if (terminating.exchange (true))
        return;

    for (auto& slot : openSoundFiles)
    {
        const auto handle = slot.handle.exchange (INVALID_HANDLE_VALUE);

        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle (handle);
    }

    if (terminationHandler != nullptr)
        terminationHandler();
}

// Console control events run on a thread of their own while the main thread
// goes on rendering: it is stopped first, so that it opens, writes or renames
// nothing after the cleanup. The process heap's lock is taken around the
// suspension, so that the main thread is not stopped inside the heap that the
// file calls below allocate from.
BOOL WINAPI handleControlEvent (DWORD event)
{
    switch (event)
    {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: break;
        default: return FALSE;
    }

    const auto heap = GetProcessHeap();
    HeapLock (heap);
    SuspendThread (mainThread);
    HeapUnlock (heap);

    cleanUp();

    // Then the end Windows' own handler gives every one of these events
    // (Wine's gives Ctrl+C another status, so it is not left to it).
    ExitProcess ((UINT) STATUS_CONTROL_C_EXIT);
}

// A crash: the cleanup on the crashing thread, then Windows ends the process
// with the exception's code as its status.
LONG WINAPI handleCrash (EXCEPTION_POINTERS*)
{
    cleanUp();
    return EXCEPTION_CONTINUE_SEARCH;
}

// abort() (an uncaught C++ exception too) raises SIGABRT: the cleanup, then
// the C runtime's own ending (status 3).
extern "C" void handleAbort (int signal)
{
    cleanUp();
    std::signal (signal, SIG_DFL);
    std::raise (signal);
}
} // namespace

juce::StringArray arguments (int, char**)
{
    // MinGW's main() gets the arguments in the ANSI code page, which has no
    // room for most characters of a file name: the wide command line has.
    int count = 0;
    auto** wide = CommandLineToArgvW (GetCommandLineW(), &count);
    juce::StringArray result;

    for (int i = 1; i < count; ++i)
        result.add (juce::String (wide[i]));

    LocalFree (wide);
    return result;
}

void write (Stream stream, const juce::String& text)
{
    const auto handle = standardHandle (stream);

    // A console shows characters, not bytes in its code page: UTF-16 to it.
    if (isConsole (handle))
    {
        const auto* characters = text.toWideCharPointer();
        DWORD written = 0;
        WriteConsoleW (handle, characters, (DWORD) std::wcslen (characters), &written, nullptr);
        return;
    }

    // A file or a pipe gets UTF-8, lines ended the Windows way (text mode).
    auto* file = stream == Stream::output ? stdout : stderr;
    std::fputs (text.toRawUTF8(), file);
    std::fflush (file);
}

bool errorOutputIsTerminal() { return isConsole (standardHandle (Stream::error)); }

namespace
{
// Closes a slot's file descriptor (and with it its handle) unless the
// termination handler has closed the handle already; frees the slot.
void release (OpenSoundFile& slot)
{
    if (slot.handle.exchange (INVALID_HANDLE_VALUE) != INVALID_HANDLE_VALUE)
        _close (slot.descriptor);

    slot.descriptor = -1;
    slot.file.store (nullptr);
}
} // namespace

// The file is created here rather than by sf_wchar_open, which keeps its
// handle to itself: the termination handler must be able to close it.
SNDFILE* createSoundFile (const juce::File& file, SF_INFO& info)
{
    for (auto& slot : openSoundFiles)
    {
        if (slot.descriptor >= 0)
            continue;

        const auto handle =
            CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);

        if (handle == INVALID_HANDLE_VALUE)
            return nullptr;

        slot.descriptor = _open_osfhandle ((intptr_t) handle, _O_RDWR | _O_BINARY);

        if (slot.descriptor < 0)
        {
            CloseHandle (handle);
            return nullptr;
        }

        slot.handle.store (handle);
        auto* sndfile = sf_open_fd (slot.descriptor, SFM_WRITE, &info, SF_FALSE);

        if (sndfile == nullptr)
            release (slot);
        else
            slot.file.store (sndfile);

        return sndfile;
    }

    jassertfalse; // more audio files written at once than slots
    return nullptr;
}

int closeSoundFile (SNDFILE* file)
{
    const auto status = sf_close (file);

    for (auto& slot : openSoundFiles)
        if (slot.file.load() == file)
            release (slot);

    return status;
}

bool HandlerPath::assign (const juce::File& path)
{
    const auto* wide = path.getFullPathName().toWideCharPointer();
    const auto length = std::wcslen (wide);

    if (length >= capacity)
        return false;

    std::wmemcpy (text, wide, length + 1);
    return true;
}

void removeFile (const HandlerPath& path) noexcept { DeleteFileW (path.text); }

void removeEmptyFolder (const HandlerPath& path) noexcept { RemoveDirectoryW (path.text); }

void onTermination (void (*handler)() noexcept)
{
    terminationHandler = handler;

    // The control handler runs on another thread and stops this one.
    DuplicateHandle (GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, THREAD_SUSPEND_RESUME,
                     FALSE, 0);

    // A process started with Ctrl+C ignored is not sent it: Windows keeps
    // that flag whatever handler is added.
    SetConsoleCtrlHandler (handleControlEvent, TRUE);
    SetUnhandledExceptionFilter (handleCrash);
    std::signal (SIGABRT, handleAbort);
}
namespace
{
// A process's creation time (100 ns units since 1601), or empty when no
// process with this ID runs.
juce::String startTimeOf (DWORD pid)
{
    const auto process = OpenProcess (PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);

    if (process == nullptr)
        return {};

    FILETIME created {}, exited {}, kernel {}, user {};
    DWORD status = 0;
    const bool running = GetProcessTimes (process, &created, &exited, &kernel, &user) != 0
        && GetExitCodeProcess (process, &status) != 0 && status == STILL_ACTIVE;
    CloseHandle (process);

    if (! running)
        return {};

    return juce::String ((juce::int64) (((juce::uint64) created.dwHighDateTime << 32) | created.dwLowDateTime));
}
} // namespace

juce::String processTag()
{
    const auto pid = GetCurrentProcessId();
    return juce::String ((juce::int64) pid) + "-" + startTimeOf (pid);
}

bool isRunning (const juce::String& tag)
{
    const auto pid = (DWORD) tag.upToFirstOccurrenceOf ("-", false, false).getLargeIntValue();
    const auto started = startTimeOf (pid);
    return started.isNotEmpty() && started == tag.fromFirstOccurrenceOf ("-", false, false);
}
} // namespace Render::System
