// The output does not depend on how a host cuts the stream into blocks, in
// the built modules too: through VST 2 processReplacing and VST 3 process(),
// every partition of the test material (blocks of 1 sample to 8192, fixed and
// irregular, cut where a parameter changes) gives the same bits as blocks of
// 512 through the same module.

#include "PartitionSchedule.h"
#include "Vst2Host.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

namespace
{
template <typename Render>
void expectEveryPartitionGivesTheSameBits (Render&& render)
{
    for (const auto& piece : HostTest::partitionPieces())
    {
        const auto total = piece.signal.size();

        for (const auto& timed : TestPartitions::scenarios())
        {
            SCOPED_TRACE (piece.name + ", " + timed.name);
            const auto reference = HostTest::schedule (TestPartitions::reference(), timed, total);
            const auto expected = render (reference, piece.signal);
            ASSERT_NE (HostTest::firstBitDifference (piece.signal, expected), "")
                << "the scenario must change the signal";

            for (const auto& partition : TestPartitions::all())
            {
                const auto s = HostTest::schedule (partition, timed, total);
                EXPECT_EQ (HostTest::firstBitDifference (expected, render (s, piece.signal)), "")
                    << "blocks of " << partition.name;
            }
        }
    }
}
} // namespace

TEST (HostPartitions, Vst2GivesTheSameBitsInEveryPartition)
{
    expectEveryPartitionGivesTheSameBits (
        [] (const HostTest::Schedule& s, const HostTest::StereoSignal& input)
        {
        Vst2::Effect effect;
        return effect.process (s.scenario, input, s.blocks);
    });
}

TEST (HostPartitions, Vst3GivesTheSameBitsInEveryPartition)
{
    expectEveryPartitionGivesTheSameBits (
        [] (const HostTest::Schedule& s, const HostTest::StereoSignal& input)
        {
        Vst3::Instance instance;
        return instance.process (s.scenario, input, s.blocks);
    });
}
