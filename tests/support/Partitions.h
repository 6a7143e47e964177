#pragma once

// The ways a host may cut a stream into blocks, for the checks that the
// output does not depend on them: fixed sizes from one sample to 65536, and
// irregular patterns that mix tiny blocks with large ones.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace TestPartitions
{
struct Partition
{
    std::string name;
    std::vector<int> pattern; // block sizes, repeated until the stream ends
    unsigned seed = 0;        // not 0: sizes drawn from 1 to pattern[0] instead
};

inline const std::vector<Partition>& all()
{
    static const std::vector<Partition> partitions {
        { "1", { 1 } },
        { "2", { 2 } },
        { "3", { 3 } },
        { "7", { 7 } },
        { "64", { 64 } },
        { "1000", { 1000 } },
        { "1024", { 1024 } },
        { "4096", { 4096 } },
        { "65536", { 65536 } },
        { "tiny and large", { 1, 4096, 2, 3, 1000, 7, 1, 64, 1024, 5 } },
        { "uneven", { 333, 1, 17, 4000, 2, 129, 511, 8 } },
        { "random up to 8192", { 8192 }, 17u },
    };
    return partitions;
}

/** The partition every other one must match. */
inline const Partition& reference()
{
    static const Partition partition { "512", { 512 } };
    return partition;
}

/** A parameter change at a sample of the stream: the plug-in's parameter
    `index` (in the processor's order) takes the normalised `value`. */
struct TimedChange
{
    int at;
    int index;
    float value;
};

struct Scenario
{
    const char* name;
    std::vector<TimedChange> changes;
};

/** Parameter indices. */
enum Parameter
{
    pBypass,
    pHq,
    pTrimInput,
    pThreshold,
    pRelease,
    pPops,
    pGhosts,
    pBoost,
    pClip
};

/** What the partitions are played with: the defaults, one setting held, and
    automation of nearly every parameter at odd samples. */
inline const std::vector<Scenario>& scenarios()
{
    static const std::vector<Scenario> all {
        { "defaults", {} },
        { "threshold -20 dB, HQ off, release 250 ms, Pops only",
          { { 0, pThreshold, 0.75f }, { 0, pHq, 0.0f }, { 0, pRelease, 1.0f }, { 0, pGhosts, 0.0f } } },
        { "automation: threshold, HQ, trims, mix and Bypass move",
          { { 0, pThreshold, 0.75f },
            { 0, pGhosts, 0.2f },
            { 20000, pHq, 0.0f },
            { 20001, pTrimInput, 0.7f },
            { 90001, pBypass, 1.0f },
            { 100003, pBypass, 0.0f },
            { 150000, pHq, 1.0f },
            { 150000, pRelease, 0.3f },
            { 210007, pBoost, 0.4f },
            { 260000, pClip, 0.0f },
            { 300000, pPops, 0.5f } } },
    };
    return all;
}

/** The block sizes that cover `total` samples, also cut at every sample
    position in `cuts` (as a host that splits its blocks where a parameter
    changes hands them over). */
inline std::vector<int> blocks (const Partition& partition, std::size_t total, std::vector<int> cuts);

/** The block sizes that cover `total` samples. */
inline std::vector<int> blocks (const Partition& partition, std::size_t total)
{
    std::vector<int> sizes;
    std::uint32_t state = partition.seed;

    for (std::size_t done = 0, i = 0; done < total; ++i)
    {
        auto size = partition.pattern[i % partition.pattern.size()];

        if (partition.seed != 0)
        {
            // A small fixed generator, so every platform draws the same sizes.
            state = state * 1664525u + 1013904223u;
            size = 1 + static_cast<int> ((state >> 8) % static_cast<std::uint32_t> (partition.pattern[0]));
        }

        const auto n = std::min (static_cast<std::size_t> (size), total - done);
        sizes.push_back (static_cast<int> (n));
        done += n;
    }

    return sizes;
}

inline std::vector<int> blocks (const Partition& partition, std::size_t total, std::vector<int> cuts)
{
    int position = 0;
    for (auto size : blocks (partition, total))
        cuts.push_back (position += size);

    std::sort (cuts.begin(), cuts.end());
    cuts.erase (std::unique (cuts.begin(), cuts.end()), cuts.end());

    std::vector<int> sizes;
    position = 0;
    for (auto cut : cuts)
    {
        if (cut <= position || cut > static_cast<int> (total))
            continue;

        sizes.push_back (cut - position);
        position = cut;
    }
    return sizes;
}

/** The block sizes that cover `total` samples, also cut where the
    scenario's parameters change. */
inline std::vector<int> blocks (const Partition& partition, const Scenario& scenario, std::size_t total)
{
    std::vector<int> cuts;
    for (const auto& change : scenario.changes)
        cuts.push_back (change.at);

    return blocks (partition, total, std::move (cuts));
}
} // namespace TestPartitions
