// The VST 2 module's processReplacing() on the audio thread: after the host
// has set the rate and the block size and resumed the plug-in, it allocates
// nothing from the first block on, with the host setting parameters (HQ
// among them) between blocks, and blocks shorter than announced. The module
// is loaded as hosts load it (the host test program's VST 2 host); its
// allocations go through this binary's counting functions, as the check on
// resuming shows.

#include "AllocationCounter.h"

#include <Vst2Host.h>

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

TEST (Vst2Realtime, ProcessReplacingNeverAllocatesFromTheFirstBlock)
{
    constexpr int blockSize = 512;

    for (const float hq : { 1.0f, 0.0f })
    {
        SCOPED_TRACE (hq);
        Vst2::Effect effect;
        effect->setParameter (&*effect, 1, hq);

        const auto resume = AllocationCounter::countDuring (
            [&]
            {
            effect.dispatch (Vst2::effSetSampleRate, 0, 0, nullptr, 44100.0f);
            effect.dispatch (Vst2::effSetBlockSize, 0, blockSize);
            effect.dispatch (Vst2::effMainsChanged, 0, 1);
        });
        EXPECT_GT (resume.allocations, 0u) << "the counter sees the module's allocations";

        std::mt19937 rng (7);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f), noise (-0.5f, 0.5f);
        std::array<std::vector<float>, 2> in, out;

        for (auto* channels : { &in, &out })
            for (auto& channel : *channels)
                channel.resize (blockSize);

        float* inputs[] { in[0].data(), in[1].data() };
        float* outputs[] { out[0].data(), out[1].data() };

        for (int block = 0; block < 40; ++block)
        {
            if (block > 0)
                for (const int index : { 2, 3, 4, 5, 6, 7, 8 })
                    effect->setParameter (&*effect, index, unit (rng));

            if (block % 10 == 9)
                effect->setParameter (&*effect, 1, effect->getParameter (&*effect, 1) < 0.5f ? 1.0f : 0.0f);

            for (auto& channel : in)
                for (auto& sample : channel)
                    sample = noise (rng);

            const auto length = block % 4 == 3 ? blockSize / 3 : blockSize;
            const auto counts = AllocationCounter::countDuring (
                [&]
                {
                effect->processReplacing (&*effect, inputs, outputs, length);
            });

            ASSERT_EQ (counts.allocations, 0u) << "block " << block;
            ASSERT_EQ (counts.deallocations, 0u) << "block " << block;
        }
    }
}
