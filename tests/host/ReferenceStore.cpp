/*
 * Hands out byte results by key in one of three ways, fixed when the store is built: looked up in
 * a file, computed and appended to a file, or just computed. Replaying reads and checks the whole
 * file in the constructor, so result() afterwards only searches a map. Recording goes through
 * record(), which writes each new key once under a lock. readFile() and record() must agree on the
 * record layout: changing one means changing the other.
 */
#include "ReferenceStore.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace HostTest
{
namespace
{
// A reference file is a sequence of records, each: the tag "QREF", the key's
// length (4 bytes), the key, the result's length (8 bytes), the result; all
// lengths little-endian, so that a file written on one machine reads the same
// on any other.
const std::string recordTag = "QREF";

// An unset variable and one set to nothing give the same answer, so either leaves that mode off.
std::string environment (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? value : "";
}

// Lowest byte first: 300 in 4 bytes becomes 2C 01 00 00.
void appendLittleEndian (std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char> (static_cast<unsigned char> (value >> (8 * i)));
}

std::map<std::string, std::vector<std::uint8_t>> readFile (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);

    if (! file)
        throw std::runtime_error ("cannot open the reference file " + path);

    const std::vector<unsigned char> bytes { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
    std::map<std::string, std::vector<std::uint8_t>> results;
    std::size_t position = 0;

    const auto take = [&] (std::size_t size)
    {
        // position never exceeds bytes.size(), so the subtraction cannot wrap; position + size
        // could overflow on a huge length from a damaged file.
        if (size > bytes.size() - position)
            throw std::runtime_error ("reference file " + path + " is cut short at byte " + std::to_string (position));

        const auto* start = bytes.data() + position;
        position += size;
        return start;
    };

    const auto number = [&] (int size)
    {
        const auto* p = take (static_cast<std::size_t> (size));
        std::uint64_t value = 0;

        // From the highest byte down, undoing appendLittleEndian: 2C 01 00 00 gives 0, 0, 1, then
        // 300.
        for (int i = size; i-- > 0;)
            value = value << 8 | p[i];

        return value;
    };

    while (position < bytes.size())
    {
        // take() has already moved past the tag, hence the subtraction in the message. Fewer than
        // four bytes left count as cut short instead.
        if (std::string (reinterpret_cast<const char*> (take (recordTag.size())), recordTag.size()) != recordTag)
            throw std::runtime_error ("reference file " + path + " has no record at byte "
                                      + std::to_string (position - recordTag.size()));

        const auto keySize = static_cast<std::size_t> (number (4));
        const auto* keyStart = take (keySize);
        std::string key (reinterpret_cast<const char*> (keyStart), keySize);
        const auto resultSize = static_cast<std::size_t> (number (8));
        const auto* resultStart = take (resultSize);
        std::vector<std::uint8_t> result (resultStart, resultStart + resultSize);

        // Several runs may append to one file, so a key may come again as long as its result is
        // identical.
        const auto [existing, inserted] = results.emplace (key, result);

        if (! inserted && existing->second != result)
            throw std::runtime_error ("reference file " + path + " holds two different results for: " + key);
    }

    return results;
}

} // namespace

ReferenceStore::ReferenceStore (std::string recordInto, std::string replayFrom)
    : recordPath (std::move (recordInto)), replayPath (std::move (replayFrom))
{
    // Checks the members, because the parameters have been moved from.
    if (! recordPath.empty() && ! replayPath.empty())
        throw std::runtime_error ("a reference store either records (QUILLANTHORPE_HOST_REFERENCE_OUT) or replays "
                                  "(QUILLANTHORPE_HOST_REFERENCE), not both");

    if (! replayPath.empty())
        replayed = readFile (replayPath);
}

ReferenceStore& ReferenceStore::fromEnvironment()
{
    static ReferenceStore store (environment ("QUILLANTHORPE_HOST_REFERENCE_OUT"),
                                 environment ("QUILLANTHORPE_HOST_REFERENCE"));
    return store;
}

std::vector<std::uint8_t> ReferenceStore::result (const std::string& key,
                                                  const std::function<std::vector<std::uint8_t>()>& compute)
{
    if (! replayPath.empty())
    {
        const auto found = replayed.find (key);

        if (found == replayed.end())
            throw std::runtime_error ("the reference file " + replayPath + " holds no result for: " + key
                                      + " (record it with the Linux host_tests and QUILLANTHORPE_HOST_REFERENCE_OUT)");

        return found->second;
    }

    // Runs outside the lock, so two threads may compute the same key; record() keeps the first.
    auto computed = compute();

    if (! recordPath.empty())
        record (key, computed);

    return computed;
}

void ReferenceStore::record (const std::string& key, const std::vector<std::uint8_t>& result)
{
    const std::lock_guard<std::mutex> lock (mutex);

    // The tests ask for some results many times; each is written once.
    if (! recorded.insert (key).second)
        return;

    // The key "a" with a 5-byte result takes 4 + 4 + 1 + 8 + 5 = 22 bytes.
    std::string bytes = recordTag;
    appendLittleEndian (bytes, key.size(), 4);
    bytes += key;
    appendLittleEndian (bytes, result.size(), 8);
    bytes.append (reinterpret_cast<const char*> (result.data()), result.size());

    // Appended as it is computed: what a run recorded before it failed is kept.
    std::ofstream file (recordPath, std::ios::binary | std::ios::app);
    file.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));

    // Flushing brings a write error out here; a file that failed to open also ends up in this
    // branch.
    if (! file.flush())
        throw std::runtime_error ("cannot write the reference file " + recordPath);
}

std::string ReferenceStore::digest (const void* data, std::size_t size)
{
    // Each byte is mixed in by XOR, then the product wraps modulo 2^64. With size 0 the start
    // value is the digest and data is not read.
    std::uint64_t h = 14695981039346656037ull;
    const auto* bytes = static_cast<const unsigned char*> (data);

    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;

    char text[17];
    std::snprintf (text, sizeof (text), "%016llx", static_cast<unsigned long long> (h));
    return text;
}
} // namespace HostTest
