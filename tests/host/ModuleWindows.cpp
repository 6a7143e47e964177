// Windows: modules loaded with LoadLibraryW, their exports read from the PE
// export directory, VST 3 entered through InitDll, class IDs in the COM
// layout, inaccessible pages made with VirtualAlloc and VirtualProtect.

#include "HostSupport.h"
#include "PeExports.h"
#include "Platform.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace HostTest
{
namespace
{
// The first call only measures and the second converts. The length is passed explicitly, so no
// terminator is counted in the result; an empty string gives an empty result.
std::wstring wide (const std::string& utf8)
{
    const auto size = MultiByteToWideChar (CP_UTF8, 0, utf8.data(), static_cast<int> (utf8.size()), nullptr, 0);
    std::wstring result (static_cast<std::size_t> (size), L'\0');
    MultiByteToWideChar (CP_UTF8, 0, utf8.data(), static_cast<int> (utf8.size()), result.data(), size);
    return result;
}

HMODULE moduleHandle (void* handle) { return static_cast<HMODULE> (handle); }
} // namespace

LoadedModule::LoadedModule (std::string modulePath) : path (std::move (modulePath))
{
    // Uses the member, since modulePath has already been moved from.
    handle = LoadLibraryW (wide (path).c_str());

    if (handle == nullptr)
        throw std::runtime_error ("LoadLibraryW failed for " + path + ": error " + std::to_string (GetLastError()));
}

void* LoadedModule::symbol (const char* name) const
{
    const FARPROC procedure = GetProcAddress (moduleHandle (handle), name);
    void* address = nullptr;
    static_assert (sizeof (procedure) == sizeof (address));
    // FARPROC is a function pointer, so its bits are copied into the object pointer; the assertion
    // above stops the build where the two differ in size.
    std::memcpy (&address, &procedure, sizeof (address));
    return address;
}

bool LoadedModule::contains (const void* address) const
{
    // With the FROM_ADDRESS flag the name argument is taken as an address inside a module, hence
    // the cast to a string type. UNCHANGED_REFCOUNT means the handle found here needs no
    // FreeLibrary. An address in no module, such as one on the heap, gives false.
    HMODULE owner = nullptr;

    if (address == nullptr
        || ! GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 static_cast<LPCWSTR> (address), &owner))
        return false;

    return owner == moduleHandle (handle);
}

std::set<std::string> exportedSymbols (const std::string& path)
{
    // Binary mode matters: text mode would turn CR LF pairs into LF and shift every offset the
    // reader uses.
    std::ifstream file (std::filesystem::path (wide (path)), std::ios::binary);

    if (! file)
        throw std::runtime_error ("cannot open " + path);

    return peExportedNames ({ std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() });
}

namespace Platform
{
const std::set<std::string>& vst3Exports()
{
    static const std::set<std::string> names { "GetPluginFactory", "InitDll", "ExitDll" };
    return names;
}

bool enterVst3Module (const LoadedModule& module)
{
    // Unlike ModuleEntry on Linux, InitDll takes no argument, so the module's handle is not
    // passed.
    auto entry = reinterpret_cast<bool (*)()> (module.symbol ("InitDll"));
    return entry != nullptr && entry();
}

bool exitVst3Module (const LoadedModule& module)
{
    auto exit = reinterpret_cast<bool (*)()> (module.symbol ("ExitDll"));
    return exit != nullptr && exit();
}

std::string classIdDigits (const char* bytes)
{
    // The COM layout: a 32-bit and two 16-bit numbers stored little-endian,
    // then eight bytes in order. The digits write each number most
    // significant byte first.
    static const int order[] { 3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15 };
    return hexDigits (bytes, order);
}

const char* componentIdInMemory() { return "4C5453563376716475696C6C616E7468"; }

// Protection applies to whole pages, so size is rounded up to full pages, one more page is added
// as the barrier, and the bytes are pushed up against it. With 4096-byte pages, size 5000 gives
// readable 8192 and a 12288-byte mapping; bytes starts at 3192 and ends exactly at 8192.
BytesBeforeNoAccessPage::BytesBeforeNoAccessPage (std::size_t size)
{
    SYSTEM_INFO system {};
    GetSystemInfo (&system);
    const std::size_t page = system.dwPageSize;
    const auto readable = (size + page - 1) / page * page;
    mappingSize = readable + page;
    mapping = VirtualAlloc (nullptr, mappingSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);

    if (mapping == nullptr)
        throw std::runtime_error ("VirtualAlloc failed: error " + std::to_string (GetLastError()));

    auto* start = static_cast<char*> (mapping);
    // VirtualProtect fails unless it can store the old protection, so this is needed though its
    // value is not used.
    DWORD previous = 0;

    if (! VirtualProtect (start + readable, page, PAGE_NOACCESS, &previous))
    {
        // Read before VirtualFree, which may replace the error code.
        const auto error = GetLastError();
        VirtualFree (mapping, 0, MEM_RELEASE);
        throw std::runtime_error ("VirtualProtect failed: error " + std::to_string (error));
    }

    bytes = start + readable - size;
}

// MEM_RELEASE requires the base address from VirtualAlloc and a size of 0; it frees the whole
// reservation.
BytesBeforeNoAccessPage::~BytesBeforeNoAccessPage() { VirtualFree (mapping, 0, MEM_RELEASE); }
} // namespace Platform
} // namespace HostTest
