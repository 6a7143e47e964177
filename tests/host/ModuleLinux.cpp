// Linux: modules loaded with dlopen, their exports read from the ELF dynamic
// symbol table, VST 3 entered through ModuleEntry, class IDs in memory order,
// inaccessible pages made with mmap and mprotect.

#include "HostSupport.h"
#include "Platform.h"

#include <dlfcn.h>
#include <elf.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace HostTest
{
LoadedModule::LoadedModule (std::string modulePath) : path (std::move (modulePath))
{
    // RTLD_NOW resolves the module's undefined symbols during the load, so a missing one fails
    // here with dlerror's text and not at some later call. RTLD_LOCAL keeps its exports out of the
    // symbol lookup of libraries loaded afterwards.
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        throw std::runtime_error ("dlopen failed: " + std::string (dlerror()));
}

void* LoadedModule::symbol (const char* name) const { return dlsym (handle, name); }

// Asks the loader which object holds the address and compares that object's file with this
// module's. Both names go through realpath first, because a relative path or a symbolic link can
// spell the same file differently. A null address, one in no loaded object, or a path that cannot
// be resolved gives false.
bool LoadedModule::contains (const void* address) const
{
    Dl_info info {};

    if (address == nullptr || dladdr (address, &info) == 0 || info.dli_fname == nullptr)
        return false;

    char* a = realpath (info.dli_fname, nullptr);
    char* b = realpath (path.c_str(), nullptr);
    const bool same = a != nullptr && b != nullptr && std::strcmp (a, b) == 0;
    std::free (a);
    std::free (b);
    return same;
}

std::set<std::string> exportedSymbols (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    const std::vector<char> bytes { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };

    // A file that could not be opened leaves no bytes and is refused here too. The size test comes
    // first so that the magic and class bytes exist when they are read.
    if (bytes.size() < sizeof (Elf64_Ehdr) || std::memcmp (bytes.data(), ELFMAG, SELFMAG) != 0
        || bytes[EI_CLASS] != ELFCLASS64)
        throw std::runtime_error ("not a 64-bit ELF file: " + path);

    auto read = [&bytes] (auto& out, std::size_t offset)
    {
        if (offset + sizeof (out) > bytes.size())
            throw std::runtime_error ("truncated ELF file");

        // Copied, not read through a cast pointer, since a structure may start at an unaligned
        // place in the bytes.
        std::memcpy (&out, bytes.data() + offset, sizeof (out));
    };

    Elf64_Ehdr header {};
    read (header, 0);

    auto section = [&] (std::size_t index)
    {
        Elf64_Shdr s {};
        read (s, header.e_shoff + index * header.e_shentsize);
        return s;
    };

    std::set<std::string> names;

    for (std::size_t i = 0; i < header.e_shnum; ++i)
    {
        const auto symbols = section (i);

        if (symbols.sh_type != SHT_DYNSYM)
            continue;

        // For a symbol table, sh_link is the index of the string table its st_name offsets refer
        // to.
        const auto strings = section (symbols.sh_link);

        for (std::size_t offset = 0; offset + sizeof (Elf64_Sym) <= symbols.sh_size; offset += sizeof (Elf64_Sym))
        {
            Elf64_Sym sym {};
            read (sym, symbols.sh_offset + offset);

            const auto binding = ELF64_ST_BIND (sym.st_info);

            // Undefined entries are imports, and local ones cannot be found by other modules;
            // neither counts as an export.
            if (sym.st_shndx == SHN_UNDEF || sym.st_name == 0 || (binding != STB_GLOBAL && binding != STB_WEAK))
                continue;

            const auto* name = bytes.data() + strings.sh_offset + sym.st_name;
            names.insert (std::string (name, strnlen (name, bytes.size() - (strings.sh_offset + sym.st_name))));
        }
    }

    return names;
}

namespace Platform
{
const std::set<std::string>& vst3Exports()
{
    static const std::set<std::string> names { "GetPluginFactory", "ModuleEntry", "ModuleExit" };
    return names;
}

bool enterVst3Module (const LoadedModule& module)
{
    auto entry = reinterpret_cast<bool (*) (void*)> (module.symbol ("ModuleEntry"));
    // A module without ModuleEntry counts as not entered, the same result as an entry function
    // that returns false.
    return entry != nullptr && entry (module.getHandle());
}

bool exitVst3Module (const LoadedModule& module)
{
    auto exit = reinterpret_cast<bool (*)()> (module.symbol ("ModuleExit"));
    return exit != nullptr && exit();
}

std::string classIdDigits (const char* bytes)
{
    // Outside Windows the VST 3 interface keeps a class ID's bytes in the
    // order of its digits.
    static const int order[] { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    return hexDigits (bytes, order);
}

const char* componentIdInMemory() { return "5653544C7633647175696C6C616E7468"; }

// Places the bytes so that the first one past their end lies on a page that faults. With size 100
// and 4096-byte pages, readable is 4096, the mapping is 8192 bytes and bytes starts at 3996, so
// bytes[100] is the first inaccessible byte.
BytesBeforeNoAccessPage::BytesBeforeNoAccessPage (std::size_t size)
{
    const auto page = static_cast<std::size_t> (sysconf (_SC_PAGESIZE));
    const auto readable = (size + page - 1) / page * page;
    mappingSize = readable + page;
    mapping = mmap (nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

    if (mapping == MAP_FAILED)
        throw std::runtime_error ("mmap failed: " + std::string (std::strerror (errno)));

    auto* start = static_cast<char*> (mapping);

    if (mprotect (start + readable, page, PROT_NONE) != 0)
    {
        // The text is taken before munmap, which may change errno. The unmapping must happen here
        // because the destructor does not run when a constructor throws.
        const std::string error = std::strerror (errno);
        munmap (mapping, mappingSize);
        throw std::runtime_error ("mprotect failed: " + error);
    }

    bytes = start + readable - size;
}

BytesBeforeNoAccessPage::~BytesBeforeNoAccessPage() { munmap (mapping, mappingSize); }
} // namespace Platform
} // namespace HostTest
