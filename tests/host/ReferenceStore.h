#pragma once

// Results of the in-process reference, recorded on one machine and replayed
// on another: the Windows modules run where QuillanthorpeAudioProcessor's
// results cannot be trusted as the reference (another compiler, another
// runtime library), so they are compared with what the Linux build's
// processor gave for the same inputs.
//
// QUILLANTHORPE_HOST_REFERENCE_OUT=<file>: every result is appended to the
//     file under its key as it is computed.
// QUILLANTHORPE_HOST_REFERENCE=<file>: results are read from the file
//     instead of being computed; a key that the file does not hold throws.
// Neither set: results are computed in this process and nothing is stored.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace HostTest
{
class ReferenceStore
{
public:
    /** A store recording into `recordPath` or replaying from `replayPath`
        (at most one of them not empty; both empty: compute only). */
    ReferenceStore (std::string recordPath, std::string replayPath);

    /** The store the environment variables above choose, for the whole process. */
    static ReferenceStore& fromEnvironment();

    /** The result stored under `key`: replayed from the reference file when
        one is named, otherwise computed by `compute` (and recorded when a
        file to record into is named). */
    std::vector<std::uint8_t> result (const std::string& key,
                                      const std::function<std::vector<std::uint8_t>()>& compute);

    /** A 64-bit FNV-1a digest of some bytes, as 16 hex digits: keys name
        large inputs (signals, block lists) by it. */
    static std::string digest (const void* data, std::size_t size);

private:
    void record (const std::string& key, const std::vector<std::uint8_t>& result);

    const std::string recordPath, replayPath;
    std::map<std::string, std::vector<std::uint8_t>> replayed;
    std::set<std::string> recorded;
    std::mutex mutex;
};
} // namespace HostTest
