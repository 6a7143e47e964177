#pragma once

// The block-partition checks as a host runs them: the test material, the
// parameter changes at their samples, and each partition's blocks cut where
// a change falls, with the changes made before the blocks they start (as the
// host programs' Scenario gives them).

#include "HostSupport.h"

#include <Material.h>
#include <Partitions.h>

#include <string>
#include <vector>

namespace HostTest
{
/** A parameter change at a sample of the stream (parameter index, normalised value). */
struct TimedChange
{
    int at;
    int index;
    float value;
};

struct TimedScenario
{
    const char* name;
    std::vector<TimedChange> changes;
};

/** Parameter indices. */
enum PartitionParameter { pBypass, pHq, pTrimInput, pThreshold, pRelease, pPops, pGhosts, pBoost, pClip };

inline const std::vector<TimedScenario>& partitionScenarios()
{
    static const std::vector<TimedScenario> scenarios {
        { "defaults", {} },
        { "threshold -20 dB, HQ off, release 250 ms, Pops only",
          { { 0, pThreshold, 0.75f }, { 0, pHq, 0.0f }, { 0, pRelease, 1.0f }, { 0, pGhosts, 0.0f } } },
        { "automation: threshold, HQ, trims, mix and Bypass move",
          { { 0, pThreshold, 0.75f }, { 0, pGhosts, 0.2f },
            { 20000, pHq, 0.0f }, { 20001, pTrimInput, 0.7f },
            { 90001, pBypass, 1.0f }, { 100003, pBypass, 0.0f },
            { 150000, pHq, 1.0f }, { 150000, pRelease, 0.3f }, { 210007, pBoost, 0.4f },
            { 260000, pClip, 0.0f }, { 300000, pPops, 0.5f } } },
    };
    return scenarios;
}

/** The blocks a partition cuts `total` samples into, also cut at every
    change, and the scenario with each change made before the block that
    starts at its sample. */
struct Schedule
{
    std::vector<int> blocks;
    Scenario scenario;
};

inline Schedule schedule (const TestPartitions::Partition& partition, const TimedScenario& timed, std::size_t total)
{
    std::vector<int> cuts;
    for (const auto& change : timed.changes)
        cuts.push_back (change.at);

    Schedule s { TestPartitions::blocks (partition, total, cuts), { timed.name, {} } };
    int position = 0;

    for (int b = 0; b < static_cast<int> (s.blocks.size()); ++b)
    {
        for (const auto& change : timed.changes)
            if (change.at == position)
                s.scenario.changes.push_back ({ b, change.index, change.value });

        position += s.blocks[static_cast<std::size_t> (b)];
    }

    return s;
}

/** The test material as the host programs' stereo signals. */
struct PartitionPiece
{
    std::string name;
    StereoSignal signal;
};

inline const std::vector<PartitionPiece>& partitionPieces()
{
    static const std::vector<PartitionPiece> pieces = []
    {
        std::vector<PartitionPiece> result;

        for (const auto& piece : TestMaterial::pieces())
        {
            const auto* left = piece.audio.getReadPointer (0);
            const auto* right = piece.audio.getReadPointer (1);
            const auto n = static_cast<std::size_t> (piece.audio.getNumSamples());
            result.push_back ({ piece.name, { { left, left + n }, { right, right + n } } });
        }

        return result;
    }();
    return pieces;
}

/** The partition every other one must match. */
inline const TestPartitions::Partition& referencePartition()
{
    static const TestPartitions::Partition reference { "512", { 512 } };
    return reference;
}
} // namespace HostTest
