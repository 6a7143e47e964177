#pragma once

// The export directory of a Windows module (a PE file, 32 or 64 bit), read
// from the file's bytes: the names any host can look up in the module. A
// reader of its own rather than a Windows call, so that it reads 32-bit
// modules from a 64-bit process and works on any build machine.

#include <set>
#include <string>
#include <vector>

namespace HostTest
{
/** The names in a PE file's export directory (exports by ordinal only have
    none and are not listed); none when the file has no export directory.
    Throws when the bytes are not a PE32 or PE32+ file or a table lies
    outside them. */
std::set<std::string> peExportedNames (const std::vector<char>& bytes);
} // namespace HostTest
