// The CLAP module's process() on the audio thread: from activate() on it
// allocates nothing, from the first block, with parameter events inside the
// blocks (HQ switched among them), flush() and reset() between blocks, and
// blocks shorter than the largest announced. The module is loaded as hosts
// load it (the host test program's CLAP host); its allocations go through
// this binary's counting functions, as the check on activating shows.

#include "AllocationCounter.h"

#include <ClapHost.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

TEST (ClapRealtime, ProcessNeverAllocatesFromTheFirstBlock)
{
    constexpr std::uint32_t blockSize = 512;

    for (const double hq : { 1.0, 0.0 })
    {
        SCOPED_TRACE (hq);
        Clap::Plugin plugin;
        plugin.flush ({ { 0, 1, hq } });

        const auto activation = AllocationCounter::countDuring (
            [&]
            {
            ASSERT_TRUE (plugin.activate (blockSize));
            ASSERT_TRUE (plugin.plugin->start_processing (plugin.plugin));
        });
        EXPECT_GT (activation.allocations, 0u) << "the counter sees the module's allocations";

        std::mt19937 rng (7);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f), noise (-0.5f, 0.5f);
        std::uniform_int_distribution<std::uint32_t> time (0, blockSize - 1);
        std::array<std::vector<float>, 2> in, out;

        for (auto* channels : { &in, &out })
            for (auto& channel : *channels)
                channel.resize (blockSize);

        const float* inputs[] { in[0].data(), in[1].data() };
        float* outputs[] { out[0].data(), out[1].data() };

        for (int block = 0; block < 40; ++block)
        {
            // The host's event lists are made before the block, as a host's are.
            std::vector<Clap::Event> events;
            for (const clap_id id : { 2u, 3u, 4u, 5u, 6u, 7u, 8u })
                events.push_back ({ 0, id, Clap::plainValue (static_cast<int> (id), unit (rng)) });
            if (block % 10 == 9)
                events.push_back ({ 0, 1, block % 20 == 9 ? 0.0 : 1.0 });
            for (auto& e : events)
                e.time = time (rng);
            std::sort (events.begin(), events.end(),
                       [] (const auto& a, const auto& b)
                       {
                return a.time < b.time;
            });
            const Clap::EventLists lists (events);
            const Clap::EventLists flushed ({ { 0, 6, Clap::plainValue (6, unit (rng)) } });

            for (auto& channel : in)
                for (auto& sample : channel)
                    sample = noise (rng);

            const auto length = block % 4 == 3 ? blockSize / 3 : blockSize;
            const auto counts = AllocationCounter::countDuring (
                [&]
                {
                plugin.processBlock (inputs, outputs, length, lists);
                plugin.params->flush (plugin.plugin, flushed.input(), flushed.output());

                if (block == 20)
                    plugin.plugin->reset (plugin.plugin);
            });

            ASSERT_EQ (counts.allocations, 0u) << "block " << block;
            ASSERT_EQ (counts.deallocations, 0u) << "block " << block;
        }
    }
}
