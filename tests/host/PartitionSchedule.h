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
/** The blocks a partition cuts `total` samples into, also cut at every
    change, and the scenario with each change made before the block that
    starts at its sample. */
struct Schedule
{
    std::vector<int> blocks;
    Scenario scenario;
};

inline Schedule schedule (const TestPartitions::Partition& partition, const TestPartitions::Scenario& timed,
                          std::size_t total)
{
    Schedule s { TestPartitions::blocks (partition, timed, total), { timed.name, {} } };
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
} // namespace HostTest
