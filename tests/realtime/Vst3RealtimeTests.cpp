// The VST 3 module's process() on the audio thread: with parameter points
// inside its blocks, many of them on several queues (HQ among them), it
// allocates nothing from the first block on. The module is loaded as hosts
// load it (the host test program's VST 3 host); its allocations go through
// this binary's counting functions, as the check on setActive shows.

#include "AllocationCounter.h"

#include <Vst3Host.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace
{
constexpr int blockSize = 256;

// Every parameter, and the host's bypass.
std::vector<Steinberg::Vst::ParamID> queuedParameters()
{
    std::vector<Steinberg::Vst::ParamID> ids { 0x62797073 }; // "byps"

    for (int index = 0; index < 9; ++index)
        ids.push_back (Vst3::parameterId (index));

    return ids;
}

/** A block's points: for each parameter a queue of 1 to 16 points in offset
    order, some before the block or at or past its end. */
Vst3::ParameterChanges randomPoints (const std::vector<Steinberg::Vst::ParamID>& ids, std::mt19937& rng)
{
    std::uniform_int_distribution<int> count (1, 16), offset (-3, blockSize + 3);
    std::uniform_real_distribution<double> value (0.0, 1.0);
    std::vector<Vst3::Point> points;

    for (const auto id : ids)
    {
        std::vector<int> offsets (static_cast<std::size_t> (count (rng)));
        std::generate (offsets.begin(), offsets.end(),
                       [&]
                       {
            return offset (rng);
        });
        std::sort (offsets.begin(), offsets.end());

        for (const auto o : offsets)
            points.push_back ({ id, o, value (rng) });
    }

    return Vst3::ParameterChanges (points);
}

void fill (std::array<std::vector<float>, 2>& channels, std::mt19937& rng)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (auto& channel : channels)
        for (auto& sample : channel)
            sample = 0.5f * noise (rng);
}
} // namespace

TEST (Vst3Realtime, ProcessWithPointsInsideBlocksNeverAllocatesFromTheFirstBlock)
{
    const auto ids = queuedParameters();

    for (const unsigned seed : { 5u, 6u })
    {
        SCOPED_TRACE (seed);
        Vst3::Instance instance;

        const auto activation = AllocationCounter::countDuring (
            [&]
            {
            instance.startPlayback();
        });
        EXPECT_GT (activation.allocations, 0u) << "the counter sees the module's allocations";

        std::mt19937 rng (seed);
        std::array<std::vector<float>, 2> in, out;

        for (auto* channels : { &in, &out })
            for (auto& channel : *channels)
                channel.resize (blockSize);

        float* inputs[] { in[0].data(), in[1].data() };
        float* outputs[] { out[0].data(), out[1].data() };

        for (int block = 0; block < 40; ++block)
        {
            auto changes = randomPoints (ids, rng);
            fill (in, rng);

            Steinberg::tresult result = Steinberg::kResultFalse;
            const auto counts = AllocationCounter::countDuring (
                [&]
                {
                result = instance.processBlock (inputs, outputs, blockSize, &changes);
            });

            ASSERT_EQ (result, Steinberg::kResultTrue);
            ASSERT_EQ (counts.allocations, 0u) << "block " << block;
            ASSERT_EQ (counts.deallocations, 0u) << "block " << block;
        }
    }
}
