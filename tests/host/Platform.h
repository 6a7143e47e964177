#pragma once

// What differs between the platforms a host runs on: how a module is loaded
// and entered, what a VST 3 module must export, how a VST 3 class ID lies in
// memory and how memory that ends at an inaccessible page is made.
// ModuleLinux.cpp and ModuleWindows.cpp each implement these for one
// platform; the build compiles the one for its target.

#include "HostSupport.h"

#include <cstddef>
#include <set>
#include <string>

namespace HostTest::Platform
{
/** The names a VST 3 host looks up in the module: exactly these are exported. */
const std::set<std::string>& vst3Exports();

/** Enters the VST 3 module as the platform's hosts do after loading it:
    ModuleEntry with the module's handle on Linux, InitDll on Windows. */
bool enterVst3Module (const LoadedModule&);

/** Leaves it again: ModuleExit on Linux, ExitDll on Windows. */
bool exitVst3Module (const LoadedModule&);

/** The 32 hex digits hosts store for a class ID, from its 16 bytes in
    memory: the same digits on every platform, though the bytes differ. */
std::string classIdDigits (const char* bytes);

/** Two hex digits (upper case) for each of the 16 bytes, taken in `order`:
    what both platforms' classIdDigits build on. */
std::string hexDigits (const char* bytes, const int (&order)[16]);

/** The bytes of the component class ID 5653544C7633647175696C6C616E7468
    in memory, as 32 hex digits in memory order. */
const char* componentIdInMemory();

/** `size` bytes that end where a page the process may neither read nor write
    begins (mmap and mprotect PROT_NONE on Linux, VirtualAlloc and
    PAGE_NOACCESS on Windows): a host's structure at its allocation's very
    end, which the plug-in must not read or write a byte past. */
class BytesBeforeNoAccessPage
{
public:
    explicit BytesBeforeNoAccessPage (std::size_t size);
    ~BytesBeforeNoAccessPage();

    BytesBeforeNoAccessPage (const BytesBeforeNoAccessPage&) = delete;
    BytesBeforeNoAccessPage& operator= (const BytesBeforeNoAccessPage&) = delete;

    void* data() const noexcept { return bytes; }

private:
    void* mapping = nullptr;
    std::size_t mappingSize = 0;
    void* bytes = nullptr;
};
} // namespace HostTest::Platform
